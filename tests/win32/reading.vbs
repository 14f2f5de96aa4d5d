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

' A variable passed by reference that a member only reads keeps its type
' and value; the outputs come back, a Double variable staying a Double.
Sub ByReference()
    Dim r, a, g, x, m, t, s, d, before
    Set r = CreateObject("Trevanqo.GPS_Reading")
    Set a = CreateObject("Trevanqo.GPS_Reading")
    Set g = CreateObject("Trevanqo.GPS")
    a.Latitude = 35.9
    a.Longitude = -78.3
    a.Speed = 8.75
    r.Speed = 12.5
    r.Direction = 45
    Dim rows, row
    ' name, value: each is passed in a variable, then looked at again.
    rows = Array("Latitude", 35.7, "Longitude", -78.6, "Speed", 12.3, "Direction", CLng(7), _
        "GMT", 37623.25, "Locked", CLng(1), "Distance_To", 2.6, "ETE time", 2.6, "ETE distance", 2.6, _
        "Load_from_NMEA", CLng(17), "CommPort", 3.0, "Mode", 1.0, "Settings", "9600,N,8,1", _
        "Accept_Any_Talker", CLng(1), "Accept_Null_Fields", -1.0)
    For row = 0 To UBound(rows) Step 2
        x = rows(row + 1)
        before = TypeName(x) & " " & CStr(x)
        Select Case rows(row)
            Case "Latitude": r.Latitude = x
            Case "Longitude": r.Longitude = x
            Case "Speed": r.Speed = x
            Case "Direction": r.Direction = x
            Case "GMT": r.GMT = x
            Case "Locked": r.Locked = x
            Case "Distance_To": d = r.Distance_To(a, x)
            Case "ETE time": d = r.ETE(a, x)
            Case "ETE distance": d = r.ETE(a, 1, x)
            Case "Load_from_NMEA": d = r.Load_from_NMEA(x)
            Case "CommPort": g.CommPort = x
            Case "Mode": g.Mode = x
            Case "Settings": g.Settings = x
            Case "Accept_Any_Talker": g.Accept_Any_Talker = x
            Case "Accept_Null_Fields": g.Accept_Null_Fields = x
        End Select
        Check TypeName(x) & " " & CStr(x) = before, rows(row) & " leaves its argument " & before & ": " & TypeName(x) & " " & CStr(x)
    Next
    g.Mode = 0
    ' What was read was converted: a metric of 2.6 is 3.
    m = 2.6
    Check r.Distance_To(a, m) = r.Distance_To(a, 3), "a metric of 2.6 is 3"
    s = 1.5
    d = Empty
    r.Relative_Velocity a, s, d
    Check TypeName(s) = "Double" And TypeName(d) = "Single", "Relative_Velocity's outputs: " & TypeName(s) & " " & TypeName(d)
    t = CSng(0)
    r.Relative_Velocity a, t, d
    Check s = t, "a Double output holds the Single exactly"
    m = CLng(0)
    r.Relative_Motion_Components a, m, d
    Check TypeName(m) = "Long", "Relative_Motion_Components into a Long: " & TypeName(m)
End Sub

' Equals compares numbers at the wider of the two precisions; Date and
' Boolean as their values.
Sub EqualsPrecision()
    Dim r, h, rows, row
    Set r = CreateObject("Trevanqo.GPS_Reading")
    r.Latitude = 35.7
    r.Longitude = -78.5
    r.Speed = 12.5
    r.Direction = 0.1
    r.GMT = 37623.5
    r.Locked = True
    Set h = New ScriptReading
    ' property, value, equal?
    rows = Array("Latitude", 35.7, False, "Latitude", CSng(35.7), True, "Latitude", CDbl(CSng(35.7)), True, _
        "Longitude", -78.5, True, "Speed", CInt(12), False, "Speed", CDbl(12.5), True, _
        "Direction", 0.1, False, "Direction", CDbl(CSng(0.1)), True, _
        "GMT", 37623.5, True, "GMT", CDate(37623.5), True, "GMT", 37623.5 + 1 / 86400, False, _
        "Locked", -1, True, "Locked", CLng(1), False)
    For row = 0 To UBound(rows) Step 3
        r.Copy_To h
        Select Case rows(row)
            Case "Latitude": h.Latitude = rows(row + 1)
            Case "Longitude": h.Longitude = rows(row + 1)
            Case "Speed": h.Speed = rows(row + 1)
            Case "Direction": h.Direction = rows(row + 1)
            Case "GMT": h.GMT = rows(row + 1)
            Case "Locked": h.Locked = rows(row + 1)
        End Select
        Check r.Equals(h) = rows(row + 2), "Equals with " & rows(row) & " " & TypeName(rows(row + 1)) & " " & CStr(rows(row + 1))
    Next
End Sub

' Missing required arguments are a wrong number of arguments (450), as
' for Scripting.Dictionary, before any of the member's code runs.
Sub MissingArguments()
    Dim r, a, s, d
    Set r = CreateObject("Trevanqo.GPS_Reading")
    Set a = CreateObject("Trevanqo.GPS_Reading")
    On Error Resume Next
    d = r.Distance_To()
    Check Err.Number = 450, "Distance_To(): " & Err.Number & " " & Err.Description
    Err.Clear
    r.Relative_Velocity a
    Check Err.Number = 450, "Relative_Velocity a: " & Err.Number & " " & Err.Description
    Err.Clear
    d = CreateObject("Scripting.Dictionary").Exists()
    Check Err.Number = 450, "the Dictionary's Exists(): " & Err.Number
    Err.Clear
    On Error GoTo 0
End Sub

NavigationCases WScript.Arguments(0)
TextForms WScript.Arguments(1)
Behaviours
ByReference
EqualsPrecision
MissingArguments
If failures = 0 Then
    WScript.Echo "vbscript: ok " & checks & " checks"
Else
    WScript.Echo "vbscript: failed " & failures & " of " & checks & " checks"
End If
