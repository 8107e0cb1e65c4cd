# The JUnit file CTest writes (ctest --output-junit FILE), as the test reports read it: its XML escapes
# undone, and an attribute of a tag by its name.
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
}
function attr(line, key) {
    if (!match(line, " " key "=\"[^\"]*\""))
        return ""
    return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
}
