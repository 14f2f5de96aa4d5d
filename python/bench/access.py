"""Prints what a property read and a method call cost from Python, through
the typed classes and through the late-bound proxy, in nanoseconds (the
best of 5 runs of 300,000).

    PYTHONPATH=build/python /usr/bin/python3 python/bench/access.py

The component must be registered (build/tools/trevanqo register
build/component/libtrevanqo.so), or the package installed.
"""

import timeit

import trevanqo


def main():
    typed = trevanqo.GPS_Reading()
    late_bound = trevanqo.Object(typed)
    other = trevanqo.GPS_Reading()
    other.Latitude = 1.0
    gps = trevanqo.GPS()
    cases = [
        ("typed      reading.Latitude", lambda: typed.Latitude),
        ("late-bound reading.Latitude", lambda: late_bound.Latitude),
        ("typed      reading.Latitude = 1.5", lambda: setattr(typed, "Latitude", 1.5)),
        ("late-bound reading.Latitude = 1.5", lambda: setattr(late_bound, "Latitude", 1.5)),
        ("typed      reading.Distance_To(other)", lambda: typed.Distance_To(other)),
        ("late-bound reading.Distance_To(other)", lambda: late_bound.Distance_To(other)),
        ("typed      gps.Current_Reading()", gps.Current_Reading),
        ("typed      GPS_Reading() by ProgID", trevanqo.GPS_Reading),
    ]
    runs = 300_000
    for label, call in cases:
        best = min(timeit.repeat(call, number=runs, repeat=5)) / runs
        print(f"{label:40} {best * 1e9:8.0f} ns")


if __name__ == "__main__":
    main()
