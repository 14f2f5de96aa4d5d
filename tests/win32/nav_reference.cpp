// The Linux build's answers to the navigation cases and the text forms
// table (tests/win32/text_forms.txt), in the form the
// Windows scripts print (tests/win32/navigation.vbs and .js): every Single
// as its exact value "+MANTISSAp EXPONENT" (mantissa in [2^23, 2^24)),
// every Long in decimal. The inputs and calls go through late binding with
// the values a script passes (Doubles from one division, Longs), so the
// two sides meet in the same conversions.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "automation/late_bound.h"
#include "reading/gps_reading.h"

using trevanqo::GPS_Reading;
using trevanqo::automation::Ref;
using trevanqo::automation::Variant;
namespace late = trevanqo::automation;

namespace {

// The result is exact text, so two builds that differ in the last bit print different lines. For
// 12.5, frexp gives 0.78125 and exponent 4; 0.78125 * 2^24 is 13107200, so the text is
// "+13107200p-20".
std::string bits(float value) {
    // Zero has no mantissa in the normal range, and negative zero compares equal here, so both
    // print as "0".
    if (value == 0) return "0";
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &exponent);
    // A Single has at most 24 significant bits, so the scaled fraction is already whole and the
    // cast drops nothing.
    const long long mantissa = static_cast<long long>(std::ldexp(fraction, 24));
    return std::string(value < 0 ? "-" : "+") + std::to_string(mantissa) + "p" + std::to_string(exponent - 24);
}

// The four values are ten-thousandths, in the order of names: 357796 becomes a Latitude of
// 35.7796.
Ref<GPS_Reading> reading(const long (&v)[4]) {
    Ref<GPS_Reading> r = GPS_Reading::create();
    const char* names[] = {"Latitude", "Longitude", "Speed", "Direction"};
    for (int i = 0; i < 4; ++i) late::put_property(*r, names[i], Variant(static_cast<double>(v[i]) / 10000.0));
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: nav_reference CASES TEXT_FORMS\n");
        return 2;
    }
    std::ifstream cases(argv[1]);
    std::string line;
    int number = 0;
    while (std::getline(cases, line)) {
        // Skipped lines don't advance the number, so cases are numbered by data line, not by line
        // of the file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long from[4], to[4];
        for (long& v : from) fields >> v;
        for (long& v : to) fields >> v;
        Ref<GPS_Reading> a = reading(from);
        Ref<GPS_Reading> b = reading(to);
        Variant there(b);
        std::string out = "case " + std::to_string(++number) + " bearing=" +
                          bits(late::call_method(*a, "Bearing_To", std::span(&there, 1)).to_r4());
        for (std::int32_t metric = 1; metric <= 4; ++metric) {
            Variant args[] = {there, Variant(metric)};
            out += " d" + std::to_string(metric) + "=" + bits(late::call_method(*a, "Distance_To", args).to_r4());
        }
        out += " ete=";
        // Sixteen values, with the metric changing fastest: (1,1), (1,2) and so on to (4,4), which
        // alone has no comma after it.
        for (std::int32_t time = 1; time <= 4; ++time)
            for (std::int32_t metric = 1; metric <= 4; ++metric) {
                Variant args[] = {there, Variant(time), Variant(metric)};
                out += std::to_string(late::call_method(*a, "ETE", args).to_i4());
                out += time == 4 && metric == 4 ? "" : ",";
            }
        for (const char* method : {"Relative_Velocity", "Relative_Motion_Components"}) {
            Variant first, second;
            // The method's two results return through these references; first and second are
            // declared inside the loop, so nothing carries over from the previous method.
            Variant args[] = {there, Variant::by_ref(first), Variant::by_ref(second)};
            late::call_method(*a, method, args);
            out += std::string(method == std::string("Relative_Velocity") ? " rv=" : " rmc=") +
                   bits(first.to_r4()) + "," + bits(second.to_r4());
        }
        out += " vmg=" + bits(late::call_method(*a, "VMG", std::span(&there, 1)).to_r4());
        std::printf("%s\n", out.c_str());
        // Days plus a fraction of a day: 27015 seconds is 07:30:15. The divisor must be a Double,
        // as integer division would give 0.
        late::put_property(*a, "GMT", Variant(46013 + 27015 / 86400.0));
        // The number was advanced above, so case 1 passes False and case 2 True.
        late::put_property(*a, "Locked", Variant(number % 2 == 0));
        std::printf("xml %d %s\n", number, late::get_property(*a, "XML").to_string().c_str());
    }
    std::ifstream forms(argv[2]);
    int form = 0;
    while (std::getline(forms, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long a, b, c, d;
        fields >> a >> b >> c >> d;
        Ref<GPS_Reading> r = GPS_Reading::create();
        // Both operands are cast before dividing, so 1 and 3 give a third, not 0.
        late::put_property(*r, "Speed", Variant(static_cast<double>(a) / static_cast<double>(b)));
        late::put_property(*r, "GMT", Variant(static_cast<double>(c) / static_cast<double>(d)));
        std::printf("form %d %s\n", ++form, late::get_property(*r, "XML").to_string().c_str());
    }
    // A file that can't be opened yields no lines, so its count stays 0 and the run fails.
    return number > 0 && form > 0 ? 0 : 1;
}
