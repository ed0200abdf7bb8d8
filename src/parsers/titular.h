// The holder-name rule shared by the parsers whose layouts print the name
// without a label near the top of the first page.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pdf/text_layer.h"

namespace quelmora {

std::optional<std::string> titular_probable(const std::vector<pdf::Line>& lines, std::size_t limite = 16,
                                            double x_max = 300.0, const std::vector<std::string>& excluir = {},
                                            std::size_t desde = 0);

}  // namespace quelmora
