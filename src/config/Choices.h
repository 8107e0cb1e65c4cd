#pragma once
// A choice key: a text that must be one of a few names (a model, a sediment type, a motion, a window,
// ...). Every text that is none of them is refused by RefuseChoice, in one form: the message names the
// key, the text as part of the caller's own words, the names and, when one is close, the nearest.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talv::config
{

class Config;

/// The index of the first of `names` that `text` is, compared without regard to ASCII case unless
/// `bExactCase`; nothing when it is none of them.
std::optional<std::size_t> ChoiceIndex(const std::string& text, const std::vector<std::string>& names,
                                       bool bExactCase);

/// Ends the set-up on the text of a choice key that is none of its names: logs the error
/// "{head} ({key}); the {what} are "a", "b"[, written exactly so][; did you mean "b"?]", the last part
/// when a name is close enough to be what the text misspells (NearestName), and marks the key as
/// reported, so that the check of unreadable keys fails on it without a second message; with no names,
/// "{head} ({key}); there are no {what}". `head` holds
/// the part's own words and the text; `names` are the names shown to users. Gives false.
bool RefuseChoice(const Config* config, const std::string& key, const std::string& text,
                  const std::string& head, const char* what, const std::vector<std::string>& names,
                  bool bExactCase = false);

} // namespace talv::config
