// Two readings, the distance and bearing between them, and one's XML.
//   cscript //nologo example.js
var here = new ActiveXObject("Trevanqo.GPS_Reading");
here.Latitude = 35.7796; here.Longitude = -78.6382;
var there = new ActiveXObject("Trevanqo.GPS_Reading");
there.Latitude = 36; there.Longitude = -79;
WScript.Echo(here.Distance_To(there) + " miles, bearing " + here.Bearing_To(there));
WScript.Echo(here.XML);
