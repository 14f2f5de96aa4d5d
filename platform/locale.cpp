// Reads the user locale's facts from the process environment.
//
// The name of each category comes from LC_ALL, then the category's own
// variable (LC_NUMERIC for the separators, LC_TIME for dates and times),
// then LANG; an empty variable counts as unset. The C, POSIX and C.* locales,
// every en_US locale, an empty name and any name the C library cannot load
// give the US facts, so a machine without locale data still writes the
// forms hosts expect. Any other locale is opened with newlocale() and read
// with nl_langinfo_l(): the global locale of setlocale() is never read or
// changed, so a GUI toolkit's setlocale(LC_ALL, "") does not move the forms
// and this reader does not move the toolkit.
//
// The C library's formats are not used as they are (glibc's de_DE date is
// 01.01.2003, its en_US one 01/01/03): only the facts that vary are taken
// from them, namely the separators, the order of day, month and year, and
// whether the clock has 12 hours.
#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace trevanqo::platform {

namespace {

// The value of an environment variable, empty when unset.
std::string_view env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// The locale name in force for one category.
std::string locale_name_for(const char* category_variable) {
    for (const char* variable : {"LC_ALL", category_variable, "LANG"}) {
        std::string_view value = env(variable);
        if (!value.empty()) return std::string(value);
    }
    return {};
}

// Names whose forms are the US ones without asking the C library.
bool is_us_style_name(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") ||
           name.starts_with("POSIX.") || name.starts_with("en_US");
}

// A locale opened for one category, closed on scope exit. Empty when the
// name is not installed.
class OpenLocale {
public:
    OpenLocale(int category_mask, const std::string& name)
        : handle_(newlocale(category_mask, name.c_str(), static_cast<locale_t>(0))) {}
    ~OpenLocale() {
        if (handle_) freelocale(handle_);
    }
    OpenLocale(const OpenLocale&) = delete;
    OpenLocale& operator=(const OpenLocale&) = delete;

    explicit operator bool() const { return handle_ != static_cast<locale_t>(0); }
    std::string_view item(nl_item what) const {
        const char* text = nl_langinfo_l(what, handle_);
        return text ? std::string_view(text) : std::string_view();
    }

private:
    locale_t handle_;
};

// Replaces the composite conversions by their parts, so that the fields of
// a format can be read one by one.
std::string expand_composites(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char c = format[++i];
        switch (c) {
            case 'D': out += "%m/%d/%y"; break;
            case 'F': out += "%Y-%m-%d"; break;
            case 'T': out += "%H:%M:%S"; break;
            case 'R': out += "%H:%M"; break;
            case 'r': out += "%I:%M:%S %p"; break;
            default:
                out += '%';
                out += c;
        }
    }
    return out;
}

// One field of a format: its conversion letter and the literal text before
// it (since the previous field).
struct FormatField {
    char conversion;
    std::string before;
};

// Splits a strftime format into its fields, skipping flags, widths and the
// E/O modifiers between "%" and the letter.
std::vector<FormatField> fields_of(std::string_view format) {
    std::vector<FormatField> fields;
    std::string literal;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            literal += format[i];
            continue;
        }
        ++i;
        while (i < format.size() && std::string_view("_-0^#EO123456789").find(format[i]) != std::string_view::npos) ++i;
        if (i == format.size()) break;
        if (format[i] == '%') {
            literal += '%';
            continue;
        }
        fields.push_back({format[i], std::move(literal)});
        literal.clear();
    }
    return fields;
}

enum class DatePart { Day, Month, Year, Other };

DatePart date_part(char conversion) {
    switch (conversion) {
        case 'd':
        case 'e': return DatePart::Day;
        case 'm':
        case 'b':
        case 'B':
        case 'h': return DatePart::Month;
        case 'y':
        case 'Y':
        case 'C':
        case 'G':
        case 'g': return DatePart::Year;
        default: return DatePart::Other;
    }
}

// The order and separator of a short date, from the locale's D_FMT.
void read_date_format(std::string_view d_fmt, LocaleFacts& facts) {
    std::vector<DatePart> order;
    std::string separator;
    for (const FormatField& f : fields_of(expand_composites(d_fmt))) {
        DatePart part = date_part(f.conversion);
        if (part == DatePart::Other) continue;
        if (order.size() == 1) separator = f.before;
        order.push_back(part);
    }
    if (order.size() < 3) return;  // not a format we can read: keep the US facts
    if (order[0] == DatePart::Day) facts.date_order = DateOrder::DayMonthYear;
    else if (order[0] == DatePart::Year) facts.date_order = DateOrder::YearMonthDay;
    else facts.date_order = DateOrder::MonthDayYear;
    if (!separator.empty()) facts.date_separator = separator;
}

// The clock and time separator, from the locale's T_FMT.
void read_time_format(std::string_view t_fmt, LocaleFacts& facts) {
    std::vector<FormatField> fields = fields_of(expand_composites(t_fmt));
    if (fields.empty()) return;  // not a format we can read: keep the US facts
    bool twelve_hour = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char c = fields[i].conversion;
        if (c == 'I' || c == 'l' || c == 'p' || c == 'P') twelve_hour = true;
        if (c == 'M' && i > 0 && !fields[i].before.empty()) facts.time_separator = fields[i].before;
    }
    facts.twelve_hour_clock = twelve_hour;
}

void read_numeric_facts(const std::string& name, LocaleFacts& facts) {
    if (is_us_style_name(name)) return;
    OpenLocale locale(LC_NUMERIC_MASK, name);
    if (!locale) return;
    detail::apply_numeric_items(locale.item(RADIXCHAR), locale.item(THOUSEP), facts);
}

void read_time_facts(const std::string& name, LocaleFacts& facts) {
    if (is_us_style_name(name)) return;
    OpenLocale locale(LC_TIME_MASK, name);
    if (!locale) return;
    detail::apply_time_items(locale.item(D_FMT), locale.item(T_FMT), locale.item(AM_STR), locale.item(PM_STR),
                             facts);
}

}  // namespace

LocaleFacts locale_from_environment() {
    LocaleFacts facts = LocaleFacts::us();
    read_numeric_facts(locale_name_for("LC_NUMERIC"), facts);
    read_time_facts(locale_name_for("LC_TIME"), facts);
    return facts;
}

namespace detail {

void apply_numeric_items(std::string_view radix, std::string_view thousands, LocaleFacts& facts) {
    if (!radix.empty()) facts.decimal_separator = std::string(radix);
    facts.grouping_separator = std::string(thousands);
}

void apply_time_items(std::string_view date_format, std::string_view time_format, std::string_view am,
                      std::string_view pm, LocaleFacts& facts) {
    read_date_format(date_format, facts);
    read_time_format(time_format, facts);
    // A 12-hour locale without markers of its own keeps the US ones.
    if (facts.twelve_hour_clock && !am.empty() && !pm.empty()) {
        facts.am = std::string(am);
        facts.pm = std::string(pm);
    }
}

}  // namespace detail

}  // namespace trevanqo::platform

// The object layer's locale, on Linux: the environment's.
namespace trevanqo::automation {

namespace {
LocaleFacts& cached() {
    static LocaleFacts facts = platform::locale_from_environment();
    return facts;
}
}  // namespace

const LocaleFacts& user_locale() { return cached(); }
void refresh_user_locale() { cached() = platform::locale_from_environment(); }

}  // namespace trevanqo::automation
