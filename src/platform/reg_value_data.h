// A registry value in the registry's own terms: a type number and its data bytes. The text types are
// converted by each platform itself (UTF-16 at the Win32 boundary, iconv in the simulation); every other
// type is its bytes, so that a value of any type reads and writes back exactly.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace talvona {

// Windows' registry type numbers.
namespace regtype {
constexpr uint32_t None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11;
}

// Whether a type number is one of the text types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ).
inline bool TextRegType(uint32_t type) {
    return type == regtype::Sz || type == regtype::ExpandSz || type == regtype::MultiSz;
}

// The value that data of a type that is not text is: a Dword or Qword when the data has that number's
// size, Binary, and Other for every other type number or size.
inline RegValue RegValueOfData(uint32_t type, const std::string& data) {
    auto littleEndian = [&data]() {
        uint64_t n = 0;
        for (size_t i = data.size(); i > 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i - 1]);
        return n;
    };
    if (type == regtype::Dword && data.size() == 4) return RegValue::Dword(static_cast<uint32_t>(littleEndian()));
    if (type == regtype::Qword && data.size() == 8) return RegValue::Qword(littleEndian());
    if (type == regtype::Binary) return RegValue::Binary(data);
    return RegValue::Other(type, data);
}

// The type number a value is kept under.
inline uint32_t RegTypeNumber(const RegValue& value) {
    switch (value.type) {
        case RegType::String: return regtype::Sz;
        case RegType::ExpandString: return regtype::ExpandSz;
        case RegType::MultiString: return regtype::MultiSz;
        case RegType::Dword: return regtype::Dword;
        case RegType::Binary: return regtype::Binary;
        case RegType::Qword: return regtype::Qword;
        case RegType::Other: break;
    }
    return value.otherType;
}

// The data of a value that is not text, as the registry keeps it (numbers little-endian).
inline std::string RegDataOf(const RegValue& value) {
    auto littleEndian = [](uint64_t n, size_t size) {
        std::string out;
        for (size_t i = 0; i < size; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
        return out;
    };
    if (value.type == RegType::Dword) return littleEndian(value.number, 4);
    if (value.type == RegType::Qword) return littleEndian(value.quad, 8);
    return value.bytes;
}

}  // namespace talvona
