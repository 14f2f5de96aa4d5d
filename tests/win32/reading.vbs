' Trevanqo.GPS_Reading from VBScript under Wine's cscript, created by
' ProgID through the registry. Prints the navigation cases (in the form of
' nav_reference), the XML of each case's first reading, and a last line
' "vbscript: ok N checks"; without that line the run failed, since cscript
' ends quietly on an uncaught error.
'   cscript //nologo reading.vbs CASES TEXT_FORMS
Option Explicit

Dim checks, failures
checks = 0
failures = 0

Sub Check(condition, what)
    checks = checks + 1
    If Not condition Then
        failures = failures + 1
        WScript.Echo "FAILED: " & what
    End If
End Sub

' The exact value of a Single: sign, mantissa in [2^23, 2^24), exponent.
Function Bits(ByVal x)
    Dim sign, exponent
    x = CDbl(x)
    If x = 0 Then
        Bits = "0"
        Exit Function
    End If
    sign = "+"
    If x < 0 Then
        sign = "-"
        x = -x
    End If
    exponent = 0
    Do While x >= 16777216
        x = x / 2
        exponent = exponent + 1
    Loop
    Do While x < 8388608
        x = x * 2
        exponent = exponent - 1
    Loop
    Bits = sign & CStr(x) & "p" & CStr(exponent)
End Function

Function NewReading(fields, first)
    Dim r
    Set r = CreateObject("Trevanqo.GPS_Reading")
    r.Latitude = CLng(fields(first)) / 10000
    r.Longitude = CLng(fields(first + 1)) / 10000
    r.Speed = CLng(fields(first + 2)) / 10000
    r.Direction = CLng(fields(first + 3)) / 10000
    Set NewReading = r
End Function

' A reading-like object of the script's own, for Copy_To and Equals.
Class ScriptReading
    Public Latitude
    Public Longitude
    Public Speed
    Public Direction
    Public GMT
    Public Locked
End Class

Sub NavigationCases(path)
    Dim fso, file, line, fields, a, b, out, metric, time, first, second, number
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set file = fso.OpenTextFile(path, 1)
    number = 0
    Do Until file.AtEndOfStream
        line = Trim(file.ReadLine)
        If Len(line) > 0 And Left(line, 1) <> "#" Then
            number = number + 1
            fields = Split(line, " ")
            Set a = NewReading(fields, 0)
            Set b = NewReading(fields, 4)
            out = "case " & number & " bearing=" & Bits(a.Bearing_To(b))
            For metric = 1 To 4
                out = out & " d" & metric & "=" & Bits(a.Distance_To(b, metric))
            Next
            out = out & " ete="
            For time = 1 To 4
                For metric = 1 To 4
                    out = out & CStr(a.ETE(b, time, metric))
                    If time < 4 Or metric < 4 Then out = out & ","
                Next
            Next
            a.Relative_Velocity b, first, second
            Check TypeName(first) = "Single" And TypeName(second) = "Single", "Relative_Velocity writes Singles"
            out = out & " rv=" & Bits(first) & "," & Bits(second)
            a.Relative_Motion_Components b, first, second
            out = out & " rmc=" & Bits(first) & "," & Bits(second)
            out = out & " vmg=" & Bits(a.VMG(b))
            WScript.Echo out
            ' The defaults of the optional arguments are the first metrics.
            Check a.Distance_To(b) = a.Distance_To(b, 1), "Distance_To without a metric"
            Check a.ETE(b) = a.ETE(b, 1, 1), "ETE without metrics"
            Check a.ETE(b, 2) = a.ETE(b, 2, 1), "ETE with the time metric only"
            a.GMT = 46013 + 27015 / 86400
            a.Locked = (number Mod 2 = 0)
            WScript.Echo "xml " & number & " " & a.XML
        End If
    Loop
    file.Close
    Check number > 0, "the cases file has cases"
End Sub

' The XML of a reading with Speed and GMT from each row of the table.
Sub TextForms(path)
    Dim fso, file, line, fields, r, number
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set file = fso.OpenTextFile(path, 1)
    number = 0
    Do Until file.AtEndOfStream
        line = Trim(file.ReadLine)
        If Len(line) > 0 And Left(line, 1) <> "#" Then
            number = number + 1
            fields = Split(line, " ")
            Set r = CreateObject("Trevanqo.GPS_Reading")
            r.Speed = CDbl(fields(0)) / CDbl(fields(1))
            r.GMT = CDbl(fields(2)) / CDbl(fields(3))
            WScript.Echo "form " & number & " " & r.XML
        End If
    Loop
    file.Close
    Check number > 0, "the text forms file has rows"
End Sub

Sub Behaviours()
    Dim r, s, h, copy, same
    Set r = CreateObject("Trevanqo.GPS_Reading")
    ' The engine names an object by its type information: Wine's by the
    ' default interface, Windows' by the class.
    Check TypeName(r) = "_GPS_Reading" Or TypeName(r) = "GPS_Reading", "TypeName of a reading: " & TypeName(r)
    r.Latitude = 35.7796
    r.Longitude = -78.6382
    r.Speed = 12.5
    r.Direction = 270
    r.Locked = True
    Check r.Latitude = CSng(35.7796), "Latitude reads back"
    Check TypeName(r.Latitude) = "Single", "Latitude is a Single"
    Check r.Locked = True, "Locked reads back"
    Check TypeName(r.GMT) = "Date", "GMT is a Date"

    ' Copy_To a reading of ours, then Equals both ways.
    Set copy = CreateObject("Trevanqo.GPS_Reading")
    Check Not r.Equals(copy), "a fresh reading differs"
    Set same = copy
    r.Copy_To copy
    Check r.Equals(copy) And copy.Equals(r), "Equals after Copy_To"
    Check copy Is same, "Copy_To leaves the destination variable's object as it was"
    copy.Speed = 13
    Check Not r.Equals(copy), "Equals sees a changed Speed"

    ' Copy_To a script's own object, reached through its own dispatch.
    Set h = New ScriptReading
    Set same = h
    r.Copy_To h
    Check h.Latitude = r.Latitude And h.Longitude = r.Longitude, "Copy_To a class object: position"
    Check h.Speed = r.Speed And h.Direction = r.Direction And h.Locked = r.Locked, "Copy_To a class object: motion"
    Check h Is same, "the class object stays itself"
    Check r.Equals(h), "Equals a class object with the same values"
    h.Direction = 90
    Check Not r.Equals(h), "Equals sees the class object's change"
    Check r.Distance_To(h) = r.Distance_To(copy), "Distance_To a class object"

    ' The invalid metric: number, source and description.
    Set s = CreateObject("Trevanqo.GPS_Reading")
    On Error Resume Next
    r.Distance_To s, 9
    Check Err.Number = &H80040201, "invalid metric number: " & Hex(Err.Number)
    Check Err.Source = "GPS_Reading Object", "invalid metric source: " & Err.Source
    Check Err.Description = "An Invalid Metric Type was specified", "invalid metric description: " & Err.Description
    Err.Clear
    r.ETE s, 1, 0
    Check Err.Number = &H80040201, "ETE with an invalid distance metric: " & Hex(Err.Number)
    Err.Clear
    r.No_Such_Member
    Check Err.Number = 438, "an unknown member: " & Err.Number
    On Error GoTo 0

    ' A record loads into the properties.
    Check r.Load_from_NMEA("9,1,2,3,4,37622,0"), "Load_from_NMEA"
    Check r.Id = 9 And r.Latitude = 1 And r.Direction = 4 And Not r.Locked, "Load_from_NMEA values"
End Sub

NavigationCases WScript.Arguments(0)
TextForms WScript.Arguments(1)
Behaviours
If failures = 0 Then
    WScript.Echo "vbscript: ok " & checks & " checks"
Else
    WScript.Echo "vbscript: failed " & failures & " of " & checks & " checks"
End If
