#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tevo {

void append_number_text(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[400]; // the exact digits of the largest double fit in 309
    std::to_chars_result result;
    if (value == std::trunc(value)) {
        if (std::fabs(value) < 9223372036854775808.0)
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
        else
            result =
                std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    }
    out.append(buffer, result.ptr);
}

std::string number_text(double value) {
    std::string out;
    append_number_text(out, value);
    return out;
}

} // namespace tevo
