// Values of a binary result as the wire protocol sends them (network byte order): whole numbers,
// UUIDs and timestamps, turned into what the programs show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ds::pg {

// An int2, int4 or int8 value; 0 for any other size.
std::int64_t binaryInteger(std::string_view value);

// A float8 value; 0 for any other size.
double binaryDouble(std::string_view value);

// A uuid value as its canonical text, lower case: "0f8e...-....-....-....-............"; empty
// for a value that is not 16 bytes.
std::string binaryUuid(std::string_view value);

// A timestamp or timestamptz value (microseconds since 2000-01-01 00:00 UTC) as
// "YYYY-MM-DDTHH:MM:SSZ", whole seconds, for the years 0 to 9999; empty for a value that is not 8
// bytes.
std::string binaryTimestampUtc(std::string_view value);

} // namespace ds::pg
