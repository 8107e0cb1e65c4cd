#pragma once
// Text put together in a caller's buffer, for the words of an end for want of memory: nothing is
// allocated, and what does not fit is cut.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talv
{

class FixedText
{
public:
    FixedText(char* out, std::size_t size) : m_Out(out), m_Size(size) {}
    void Add(std::string_view text)
    {
        const std::size_t n = text.size() < m_Size - m_Length ? text.size() : m_Size - m_Length;
        for (std::size_t i = 0; i < n; ++i)
            m_Out[m_Length + i] = text[i];
        m_Length += n;
    }
    void Add(int number) { AddNumber(number); }
    void Add(std::uint64_t number) { AddNumber(number); }
    std::size_t Length() const { return m_Length; }

private:
    template <typename Number> void AddNumber(Number number)
    {
        char digits[24];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), number);
        Add(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
    }

    char* m_Out;
    std::size_t m_Size;
    std::size_t m_Length = 0;
};

} // namespace talv
