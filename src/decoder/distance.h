#pragma once

#include "core/gpsrecord.h"

// Great-circle distance in metres between two points (haversine on a sphere of 6371 km), from
// their Latitude and Longitude texts in the user's number format. Always a number: rounding at
// antipodal points cannot make it NaN.
double pointDistance(const GPSRecord &a, const GPSRecord &b);

// The same from degrees.
double pointDistance(double lat1, double lon1, double lat2, double lon2);
