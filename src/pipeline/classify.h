// Movement type of a description, by an ordered table of keyword rules.
#pragma once
#include <string>
#include <string_view>

namespace quelmora {

// "SPEI RECIBIDO", "TRASPASO", ..., or "OTRO" when no rule matches.
std::string classify(std::string_view descripcion);

}  // namespace quelmora
