// Conversions: the unit arithmetic of a reading's navigation methods.
//
// Eight stateless functions: degrees and radians, compass headings and
// mathematical angles, degrees of arc and statute miles, the arccosine, and
// the compass heading of a vector given by its north and east components.
//
// Units and constants
// - A compass heading is in degrees clockwise from true north (0 north, 90
//   east, 180 south, 270 west). A mathematical angle is in radians,
//   counter-clockwise from east: heading h is the angle (90 - h) degrees.
// - One degree of great-circle arc is 60 nautical miles of 6080.27 feet;
//   a statute mile is 5280 feet. So one degree is 69.0939773 statute miles
//   (69.09398 once rounded to a Single).
// - pi is SINGLE_PI, the Single nearest to pi (3.1415927410125732), in
//   every function, widened to a double where it meets doubles. The double
//   pi is never used: Degrees_To_Radians(180) is exactly SINGLE_PI, and the
//   cosine of Heading_To_Radians(0) is about -4.371e-8, not 0.
//
// Precision and rounding points (part of the contract: the navigation
// results depend on them)
// - Arguments and results are Singles, except ArcCos, whose argument and
//   result are doubles.
// - Inside a function every step runs in double precision, in the order its
//   formula's parentheses show, and the result is rounded to a Single once,
//   when returned.
// - Radians_To_Miles rounds twice: after converting to degrees and again
//   after converting to miles.
// - Components_To_Heading rounds the arctangent to a Single before turning
//   it into a heading, and rounds again after adding 180.
//
// Errors (automation::Error, thrown)
// - A result beyond the Single range (about +-3.4e38): run-time error 6,
//   Overflow (0x800A0006). Infinities and NaN pass through unchanged.
// - ArcCos of exactly 1 or -1: run-time error 11, Division by zero
//   (0x800A000B); of a value beyond +-1: run-time error 5, Invalid
//   procedure call or argument (0x800A0005).
// No function checks the range of its argument in any other way.
#pragma once

#include "../automation/requires_cxx20.h"

#include "../automation/export.h"

namespace trevanqo::Conversions {

// The Single nearest to pi, as a double.
inline constexpr double SINGLE_PI = static_cast<double>(3.14159265358979323846f);

// x degrees of arc in statute miles: ((x * 60) * 6080.27) / 5280.
// Signs pass through: -1 gives -69.09398.
TREVANQO_API float Degrees_To_Miles(float x);

// x radians of arc in statute miles: Degrees_To_Miles(Radians_To_Degrees(x)),
// rounded to a Single after each of the two steps. 1 gives 3958.793.
TREVANQO_API float Radians_To_Miles(float x);

// The arccosine of the cosine X, in radians from 0 to pi (a double):
// arctan(-X / sqrt(-X * X + 1)) + 2 * arctan(1). Fails with error 11 for
// X = +-1 and with error 5 for |X| > 1, as that formula does.
TREVANQO_API double ArcCos(double X);

// The compass heading, in degrees, of the mathematical angle x in radians:
// 90 - ((x * 180) / pi). 0 gives 90.
TREVANQO_API float Radians_To_Heading(float x);

// The mathematical angle, in radians, of the compass heading x in degrees:
// ((90 - x) * pi) / 180. 0 gives 1.5707963705062866 (SINGLE_PI / 2).
TREVANQO_API float Heading_To_Radians(float x);

// x degrees in radians: (x * pi) / 180.
TREVANQO_API float Degrees_To_Radians(float x);

// x radians in degrees: (x * 180) / pi. SINGLE_PI gives exactly 180.
TREVANQO_API float Radians_To_Degrees(float x);

// The compass heading, 0 to 360 degrees, of the vector (north, east).
// With east 0 (either sign): 0 when north > 0, else 180, so the zero
// vector gives 180. Otherwise arctan(north / east) in double precision,
// rounded to a Single, turned into a heading by Radians_To_Heading, plus
// 180 (rounded again) when east is negative. A vector a hair west of
// north comes out as 360.
TREVANQO_API float Components_To_Heading(float north, float east);

}  // namespace trevanqo::Conversions
