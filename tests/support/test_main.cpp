// Test entry point. The batch tests start this binary again as a worker
// process, so the worker start is recognised before GoogleTest runs.
#include <gtest/gtest.h>

#include "pipeline/worker.h"
#include "support/fault_worker.h"

int main(int argc, char** argv) {
    if (quelmora::is_worker_start(argc, argv)) return quelmora::run_worker(quelmora::testing::convert_with_faults);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
