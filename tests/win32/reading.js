// Trevanqo.GPS_Reading from JScript under Wine's cscript, created by
// ProgID through the registry. Prints the navigation cases (in the form of
// nav_reference, without the by-reference outputs JScript cannot read), the
// XML of each case's first reading, and a last line "jscript: ok N checks";
// without that line the run failed, since cscript ends quietly on an
// uncaught error.
//   cscript //nologo reading.js CASES
var checks = 0, failures = 0;

function check(condition, what) {
    checks++;
    if (!condition) {
        failures++;
        WScript.Echo("FAILED: " + what);
    }
}

// The exact value of a Single: sign, mantissa in [2^23, 2^24), exponent.
function bits(x) {
    if (x == 0) return "0";
    var sign = x < 0 ? "-" : "+";
    x = Math.abs(x);
    var exponent = 0;
    while (x >= 16777216) { x /= 2; exponent++; }
    while (x < 8388608) { x *= 2; exponent--; }
    return sign + String(x) + "p" + String(exponent);
}

function newReading(fields, first) {
    var r = new ActiveXObject("Trevanqo.GPS_Reading");
    r.Latitude = parseInt(fields[first], 10) / 10000;
    r.Longitude = parseInt(fields[first + 1], 10) / 10000;
    r.Speed = parseInt(fields[first + 2], 10) / 10000;
    r.Direction = parseInt(fields[first + 3], 10) / 10000;
    return r;
}

function navigationCases(path) {
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var file = fso.OpenTextFile(path, 1);
    var number = 0;
    while (!file.AtEndOfStream) {
        var line = file.ReadLine().replace(/^\s+|\s+$/g, "");
        if (line.length == 0 || line.charAt(0) == "#") continue;
        number++;
        var fields = line.split(" ");
        var a = newReading(fields, 0), b = newReading(fields, 4);
        var out = "case " + number + " bearing=" + bits(a.Bearing_To(b));
        for (var metric = 1; metric <= 4; metric++) out += " d" + metric + "=" + bits(a.Distance_To(b, metric));
        var etes = [];
        for (var time = 1; time <= 4; time++)
            for (metric = 1; metric <= 4; metric++) etes.push(a.ETE(b, time, metric));
        out += " ete=" + etes.join(",") + " vmg=" + bits(a.VMG(b));
        WScript.Echo(out);
        check(a.Distance_To(b) == a.Distance_To(b, 1), "Distance_To without a metric");
        check(a.ETE(b) == a.ETE(b, 1, 1), "ETE without metrics");
        a.GMT = 46013 + 27015 / 86400;
        a.Locked = number % 2 == 0;
        WScript.Echo("xml " + number + " " + a.XML);
    }
    file.Close();
    check(number > 0, "the cases file has cases");
}

function behaviours() {
    var r = new ActiveXObject("Trevanqo.GPS_Reading");
    r.Latitude = 35.7796;
    r.Longitude = -78.6382;
    r.Speed = 12.5;
    r.Direction = 270;
    r.Locked = true;
    check(r.Speed == 12.5 && r.Direction == 270 && r.Locked == true, "properties read back");

    var copy = new ActiveXObject("Trevanqo.GPS_Reading");
    check(!r.Equals(copy), "a fresh reading differs");
    r.Copy_To(copy);
    check(r.Equals(copy) && copy.Equals(r), "Equals after Copy_To");

    // A script object, reached through its IDispatchEx. Wine's JScript
    // refuses a Date put into its objects (E_NOTIMPL), so Copy_To into a
    // script object is the VBScript test's; here the object is written by
    // the script, its GMT as the day number.
    r.GMT = 37622;
    var own = {Latitude: r.Latitude, Longitude: r.Longitude, Speed: 12.5, Direction: 270, GMT: 37622, Locked: true};
    check(r.Equals(own), "Equals a script object with the same values");
    own.Speed = 1;
    check(!r.Equals(own), "Equals sees the script object's change");
    check(r.Distance_To(own) == r.Distance_To(copy), "Distance_To a script object");

    try {
        r.Distance_To(copy, 9);
        check(false, "an invalid metric fails");
    } catch (e) {
        check((e.number >>> 0) == 0x80040201, "invalid metric number: " + (e.number >>> 0).toString(16));
        check(e.description == "An Invalid Metric Type was specified", "invalid metric description: " + e.description);
    }
}

navigationCases(WScript.Arguments.Item(0));
behaviours();
WScript.Echo(failures == 0 ? "jscript: ok " + checks + " checks" : "jscript: failed " + failures + " of " + checks + " checks");
