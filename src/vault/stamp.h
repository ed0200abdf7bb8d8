// Local date-and-time texts of the vault's catalogue and log.
#pragma once
#include <chrono>
#include <string>

namespace quelmora::vault {

// "YYYY-MM-DD HH:MM:SS" in local time, 24-hour clock.
std::string fecha_hora_local(std::chrono::system_clock::time_point t = std::chrono::system_clock::now());

}  // namespace quelmora::vault
