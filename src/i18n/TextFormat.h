#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace keyvane::i18n {

class TextSource;

// One value for a placeholder of a language text: an integer or a text (UTF-8). A text argument is a view: the
// text must outlive the argument (a temporary passed straight to FormatText does).
class FormatArg {
public:
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) FormatArg(T value)
        : m_isText(false)
    {
        if constexpr (std::is_signed_v<T>) {
            m_negative = value < 0;
            m_magnitude = m_negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        } else {
            m_magnitude = static_cast<std::uint64_t>(value);
        }
    }
    FormatArg(std::string_view text) : m_isText(true), m_text(text) {}
    FormatArg(const char* text) : m_isText(true), m_text(text ? text : "") {}
    FormatArg(const std::string& text) : m_isText(true), m_text(text) {}

    bool IsText() const { return m_isText; }
    std::string_view Text() const { return m_text; }
    bool IsNegative() const { return m_negative; }
    // Absolute value of an integer argument.
    std::uint64_t Magnitude() const { return m_magnitude; }

private:
    bool m_isText;
    bool m_negative = false;
    std::uint64_t m_magnitude = 0;
    std::string_view m_text;
};

// Fills the placeholders of a text taken from a language file. The text is untrusted, so it is never handed to
// printf: only "%%" and the conversions d, i, u, o, x, X and s (with the flags "-+ #0", a width, a precision and the
// length letters h, l, ll, which change nothing) are replaced; any other '%' sequence is copied as it stands. Each
// conversion takes the next argument; a conversion without an argument left is copied as it stands. An integer
// conversion given a text takes the number the text stands for when it is a plain decimal number ("100", "-3") and
// otherwise prints the text; %s given an integer prints it in decimal. u, o, x and X print a negative integer as
// its 32-bit two's complement, as printf does for an int. With Conversions::IntegersOnly a text conversion is
// copied as it stands and takes no argument (for texts whose one argument is a number).
enum class Conversions { All, IntegersOnly };
std::string FormatText(std::string_view format, std::span<const FormatArg> args,
                       Conversions conversions = Conversions::All);

inline std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args,
                              Conversions conversions = Conversions::All)
{
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()), conversions);
}

// The text of `key` (section TEXT) filled with `args`, for messages whose arguments come as text (see Prompts).
// Without arguments the text is returned as it stands, "%%" included, since texts that take no arguments are
// shown unformatted.
std::string FormatTextOf(const TextSource& texts, std::string_view key, const std::vector<std::string>& args);

// The kinds of argument a format text asks for, in order: 'd' for each integer conversion, 's' for each text
// conversion ("" when the text has none). "%%" and sequences that FormatText copies literally do not count.
std::string PlaceholderKinds(std::string_view format);

} // namespace keyvane::i18n
