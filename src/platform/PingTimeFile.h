#pragma once
// Ping-time files: times in seconds separated by white space, line ends or any of ( ) , ; [ ] { }.
// Every word must be a time: a file with a word that is not one is refused as a whole.

#include "core/DataWords.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace talv
{

class PingUser;

/// The times of a ping-time text, every word a finite number of seconds of at least 0. On the first
/// word that is not one, false with `fault` saying its line (from 1) and what is wrong, e.g.
/// "line 3: \"0.2x\" is not a number (...)"; `times` then holds the times before it. After a read of
/// the text that failed (said by the reader), false with `fault` and `times` empty.
bool ParsePingTimes(std::istream& in, std::vector<double>& times, std::string& fault);
/// As above, with the list bounded as it is read: past `most` times the words left are counted to the
/// end of the text, neither read as times nor kept (true then, with `times` holding the first `most`).
/// `count` is the text's words then, else the times read.
bool ParsePingTimes(std::istream& in, std::vector<double>& times, std::string& fault, std::uint64_t most,
                    std::uint64_t& count);

/// Fills a user-times controller from a ping-time file; false when the file is missing, a folder, empty
/// or unreadable, holds no time, holds a word that is not a time of 0 s or later (said with its line),
/// or its times are refused by the controller. Each refusal names the file and `key`, the key that named
/// it, when not empty. A file of more times than `bound` holds is refused by it, counted by its words,
/// before the list grows past the bound.
bool LoadPingTimeFile(PingUser* controller, const std::string& name, const std::string& key = {},
                      const SEntryBound& bound = {});

} // namespace talv
