#pragma once
// Ping-time files: times in seconds separated by white space, line ends or any of ( ) , ; [ ] { }.
// Reading stops at the first word that is not a number.

#include <string>
#include <vector>

namespace talv
{

class PingUser;

/// The leading numbers of a ping-time text, read by the stream rules for a double. When a word that
/// is not a number ends the reading after some numbers, a warning names the file and its line.
std::vector<double> ParsePingTimes(const std::string& text, const std::string& name);

/// Fills a user-times controller from a ping-time file; false when the file is missing, empty or
/// unreadable, holds no time (said with the line whose first word is no number), or its times are
/// refused by the controller. Each refusal names the file and `key`, the key that named it, when not
/// empty.
bool LoadPingTimeFile(PingUser* controller, const std::string& name, const std::string& key = {});

} // namespace talv
