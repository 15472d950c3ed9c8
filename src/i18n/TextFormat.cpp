/*
 * Fills the placeholders of language texts without printf. FormatText scans for '%' and has
 * parseDirective read each conversion sequence into a Directive. It passes that Directive, with
 * the next argument, to emitInteger or emitText, and both place their output through emitField. A
 * text given to an integer conversion is first tried as a number by decimalOf. PlaceholderKinds
 * runs the same parser over a text to list the arguments it asks for, and FormatTextOf joins a
 * text lookup with FormatText for arguments that arrive as strings.
 */
#include "i18n/TextFormat.h"

#include "i18n/TextSource.h"

#include <charconv>
#include <limits>
#include <optional>

namespace keyvane::i18n {

namespace {

// Widths and precisions above this are not a placeholder a translator means; the sequence stays literal.
constexpr std::size_t kMaxField = 255;

// length lets the caller copy or skip the whole sequence. precision is unset when no '.' appeared,
// which differs from a precision of 0.
struct Directive {
    std::size_t length = 0; // bytes of the whole sequence, '%' included
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char conversion = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal field at `pos`; nullopt when it is longer or larger than kMaxField.
std::optional<std::size_t> readNumber(std::string_view text, std::size_t& pos)
{
    // No digits gives 0 and leaves pos in place, so an absent width reads as width 0. The limit is
    // checked after each digit: "%300d" stops at 300 > 255 before a longer run could overflow.
    std::size_t value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + static_cast<std::size_t>(text[pos] - '0');
        if (value > kMaxField)
            return std::nullopt;
        ++pos;
    }
    return value;
}

// Parses the conversion sequence starting at text[start] == '%'. Returns nullopt when it is not one that is
// replaced (it is then copied literally, starting with its '%').
std::optional<Directive> parseDirective(std::string_view text, std::size_t start)
{
    Directive d;
    std::size_t pos = start + 1;
    // Flags may repeat and come in any order. A '0' here is a flag, so in "%08x" the 0 sets
    // zeroPad and 8 is the width.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '-')
            d.leftAlign = true;
        else if (c == '+')
            d.plusSign = true;
        else if (c == ' ')
            d.spaceSign = true;
        else if (c == '#')
            d.alternate = true;
        else if (c == '0')
            d.zeroPad = true;
        else
            break;
    }
    const auto width = readNumber(text, pos);
    if (!width)
        return std::nullopt;
    d.width = *width;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const auto precision = readNumber(text, pos);
        if (!precision)
            return std::nullopt;
        d.precision = *precision;
    }
    // h, hh, l and ll are only skipped, since every integer argument is held as a 64-bit magnitude
    // and a sign.
    if (pos < text.size() && text[pos] == 'h') {
        ++pos;
        if (pos < text.size() && text[pos] == 'h')
            ++pos;
    } else if (pos < text.size() && text[pos] == 'l') {
        ++pos;
        if (pos < text.size() && text[pos] == 'l')
            ++pos;
    }
    // A sequence cut off by the end of the text, such as a final "%5", is not a directive.
    if (pos >= text.size())
        return std::nullopt;
    const char c = text[pos];
    if (c != 'd' && c != 'i' && c != 'u' && c != 'o' && c != 'x' && c != 'X' && c != 's')
        return std::nullopt;
    d.conversion = c;
    // Worked: "%-08.3lx" starting at 0 has its x at 7, so length is 8.
    d.length = pos + 1 - start;
    return d;
}

// Length in code points of UTF-8 text (a stray continuation byte counts as one), and the byte offset where
// `count` code points end.
std::size_t utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    // Each step passes one lead byte and the continuation bytes after it, and a count beyond the
    // text stops at its end. A precision therefore counts code points and never splits a
    // character.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return pos;
}

std::size_t utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

void pad(std::string& out, std::size_t count, char fill)
{
    out.append(count, fill);
}

// Places `body` (already with its sign/prefix in `lead` and its digits) in a field of the directive's width.
void emitField(std::string& out, const Directive& d, std::string_view lead, std::string_view body, bool zeroFill)
{
    // Width counts the body in code points and the lead in bytes; the lead only ever holds ASCII
    // signs and prefixes. Worked: %05d of -42 has lead "-", body "42", length 3 and fill 2, giving
    // "-0042"; without zero fill it gives "  -42".
    const std::size_t length = lead.size() + utf8Length(body);
    const std::size_t fill = d.width > length ? d.width - length : 0;
    if (d.leftAlign) {
        out += lead;
        out += body;
        pad(out, fill, ' ');
    } else if (zeroFill) {
        out += lead;
        pad(out, fill, '0');
        out += body;
    } else {
        pad(out, fill, ' ');
        out += lead;
        out += body;
    }
}

void emitText(std::string& out, const Directive& d, std::string_view text)
{
    if (d.precision)
        text = text.substr(0, utf8Prefix(text, *d.precision));
    emitField(out, d, {}, text, false);
}

void emitInteger(std::string& out, const Directive& d, const FormatArg& arg)
{
    const bool isSigned = d.conversion == 'd' || d.conversion == 'i';
    std::uint64_t value = arg.Magnitude();
    bool negative = false;
    // For u, o, x and X a negative value is reduced to 32 bits: -1 has magnitude 1 and becomes 0u
    // - 1 = 0xFFFFFFFF, which %x prints as "ffffffff". Any bits above the low 32 are dropped.
    if (arg.IsNegative()) {
        if (isSigned)
            negative = true;
        else
            value = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(value));
    }
    const int base = (d.conversion == 'x' || d.conversion == 'X') ? 16 : d.conversion == 'o' ? 8 : 10;
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, base);
    (void)ec; // 32 bytes hold any 64-bit number in base 10 or 16
    std::string body(digits, end);
    if (d.conversion == 'X')
        for (char& c : body)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    // A precision adds zeros in front of the digits but not in front of the sign: %.3d of 7 gives
    // "007", and %.0d of 0 gives no digits at all.
    if (d.precision) {
        if (*d.precision == 0 && value == 0)
            body.clear();
        else if (body.size() < *d.precision)
            body.insert(0, *d.precision - body.size(), '0');
    }
    const char* lead = ""; // a literal, not a std::string: GCC 12 at -O3 misreads a short string's buffer here
    // Signs apply only to d and i, and prefixes only to the other conversions. The "0x" prefix is
    // left off for zero, and the octal "0" is added only where the digits do not already start
    // with 0.
    if (isSigned) {
        if (negative)
            lead = "-";
        else if (d.plusSign)
            lead = "+";
        else if (d.spaceSign)
            lead = " ";
    } else if (d.alternate && base == 16 && value != 0) {
        lead = d.conversion == 'X' ? "0X" : "0x";
    } else if (d.alternate && base == 8 && body.front() != '0') {
        lead = "0";
    }
    // Zero padding is dropped when the field is left-aligned or has a precision, as in printf.
    emitField(out, d, lead, body, d.zeroPad && !d.leftAlign && !d.precision);
}

void emitDecimal(std::string& out, const Directive& d, const FormatArg& arg)
{
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, arg.Magnitude());
    (void)ec;
    // A %s given an integer prints it as plain decimal with its sign; the result is then cut by
    // the precision and placed in the field like any text.
    std::string text = arg.IsNegative() ? "-" : "";
    text.append(digits, end);
    emitText(out, d, text);
}

// The integer a text stands for when it is a plain decimal number ("-12", "100"), so that numbers passed as
// text still fill integer conversions such as %04X.
std::optional<FormatArg> decimalOf(std::string_view text)
{
    // Rejects "", "-", "+5" and "-+5". from_chars rejects any other non-digit, and end must reach
    // the last character, so "12px" is not a number. A magnitude too large for 64 bits sets an
    // error code, and the text is then printed as it stands.
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (!negative)
        return FormatArg(magnitude);
    // "-9223372036854775808" has magnitude 2^63, which does not fit int64 before negation, so it
    // maps straight to the minimum. Any larger magnitude is not a number.
    constexpr std::uint64_t kMostNegative = std::uint64_t(1) << 63;
    if (magnitude > kMostNegative)
        return std::nullopt;
    return FormatArg(magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(magnitude));
}

} // namespace

std::string FormatText(std::string_view format, std::span<const FormatArg> args, Conversions conversions)
{
    std::string out;
    out.reserve(format.size() + 16);
    // next indexes the arguments and advances only when one is used, so sequences copied literally
    // use none.
    std::size_t next = 0;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t percent = format.find('%', pos);
        if (percent == std::string_view::npos) {
            out += format.substr(pos);
            break;
        }
        out += format.substr(pos, percent - pos);
        // "%%" is replaced even under IntegersOnly and never takes an argument: "%d%%" with 7
        // gives "7%".
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            pos = percent + 2;
            continue;
        }
        auto directive = parseDirective(format, percent);
        // Under IntegersOnly a %s is treated as an unparsed sequence, so it neither uses nor fills
        // an argument.
        if (directive && directive->conversion == 's' && conversions == Conversions::IntegersOnly)
            directive.reset();
        if (!directive || next >= args.size()) {
            // Not a placeholder we fill (or nothing left to fill it with): keep the '%' and go on after it.
            const std::size_t length = directive ? directive->length : 1;
            out += format.substr(percent, length);
            pos = percent + length;
            continue;
        }
        const FormatArg& arg = args[next++];
        if (directive->conversion == 's') {
            // Dispatch by conversion and argument kind: %d of "100" goes through decimalOf and
            // prints 100, %x of "100" prints 64, and %d of "abc" prints abc.
            arg.IsText() ? emitText(out, *directive, arg.Text()) : emitDecimal(out, *directive, arg);
        } else if (!arg.IsText()) {
            emitInteger(out, *directive, arg);
        } else if (const auto number = decimalOf(arg.Text())) {
            emitInteger(out, *directive, *number);
        } else {
            emitText(out, *directive, arg.Text());
        }
        pos = percent + directive->length;
    }
    return out;
}

std::string FormatTextOf(const TextSource& texts, std::string_view key, const std::vector<std::string>& args)
{
    std::string text = texts.Text(key);
    if (args.empty())
        return text;
    // Each std::string becomes a text FormatArg that views it; args outlives the FormatText call,
    // so the views stay valid.
    std::vector<FormatArg> formatArgs(args.begin(), args.end());
    return FormatText(text, std::span<const FormatArg>(formatArgs));
}

std::string PlaceholderKinds(std::string_view format)
{
    std::string kinds;
    std::size_t pos = 0;
    // Uses the same parser as FormatText but ignores arguments and Conversions, so every parsed
    // directive counts and any integer conversion counts as 'd'. "%s: %04X" gives "sd", and "%5"
    // gives nothing.
    while ((pos = format.find('%', pos)) != std::string_view::npos) {
        if (pos + 1 < format.size() && format[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        const auto directive = parseDirective(format, pos);
        if (!directive) {
            ++pos;
            continue;
        }
        kinds += directive->conversion == 's' ? 's' : 'd';
        pos += directive->length;
    }
    return kinds;
}

} // namespace keyvane::i18n
