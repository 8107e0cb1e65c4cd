#pragma once
// A choice key: a text that must be one of a few names (a model, a sediment type, a motion, a window,
// ...). Every text that is none of them is refused by RefuseChoice, in one form: the message holds the
// caller's own words first, then the key, the text where the words lack it, the names and, when one is
// close, the nearest.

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

/// "; the {what} are "a", "b"", as the refusals of a choice list the names; nothing without names.
std::string ListedNames(const char* what, const std::vector<std::string>& names);

/// Ends the set-up on the text of a choice key that is none of its names: logs the error
/// "{head} ({key}); the {what} are "a", "b"[, written exactly so][; did you mean "b"?]", with
/// "{key} = "{text}"" in place of the key when `head` does not hold the text, the last part when a name
/// is close enough to be what the text misspells (NearestName), and marks the key as reported, so that
/// the check of unreadable keys fails on it without a second message; with no names,
/// "{head} ({key}); there are no {what}". `head` holds the part's own words, whole; a null `what` lists
/// no names (the words list them already). Gives false.
bool RefuseChoice(const Config* config, const std::string& key, const std::string& text,
                  const std::string& head, const char* what, const std::vector<std::string>& names,
                  bool bExactCase = false);

} // namespace talv::config
