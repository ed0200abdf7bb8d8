// The classification window ("Clasificar estados de cuenta").
#include <QLabel>
#include <QVBoxLayout>

#include "gui/look.h"
#include "gui/shell.h"

namespace quelmora::gui {

void _build_clasificar_modulo(QWidget* parent, SetStatus set_status) {
    auto* v = new QVBoxLayout(parent);
    v->setContentsMargins(18, 16, 18, 16);
    v->addStretch();
}

}  // namespace quelmora::gui
