// Unit TX_Decode: whole message bodies decoded under the hourglass.
#pragma once

#include <string>
#include <string_view>

// The bytes DecodeBase64 gives for Text, as a string of exactly that length (zero bytes kept).
std::string DecodeBase64Text(std::string_view Text);

// What DecodeQP gives for Text.
std::string DecodeQPText(std::string_view Text);
