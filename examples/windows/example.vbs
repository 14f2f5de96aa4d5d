' Two readings, the distance between them and the time to meet.
'   cscript //nologo example.vbs
Set here = CreateObject("Trevanqo.GPS_Reading")
here.Latitude = 35.7796 : here.Longitude = -78.6382 : here.Speed = 12 : here.Direction = 45
Set there = CreateObject("Trevanqo.GPS_Reading")
there.Latitude = 36 : there.Longitude = -79
WScript.Echo "great circle", here.Distance_To(there), "city block", here.Distance_To(there, 2)
here.Relative_Velocity there, speed, direction     ' by-reference outputs
WScript.Echo "closing at", speed, "knots, course", direction, "; ETE", here.ETE(there)
On Error Resume Next
here.Distance_To there, 9
WScript.Echo Hex(Err.Number), Err.Source, Err.Description   ' 80040201 GPS_Reading Object An Invalid Metric Type was specified
