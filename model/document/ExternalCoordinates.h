#pragma once

// Polar helpers of a page's external (survey) coordinates. Azimuths run clockwise from north (the image's
// up direction) in radians, from 0 up to 2 pi. The quarter turns are the stored ten-decimal constants,
// not exact multiples of pi, so that positions match those of files made elsewhere.
inline constexpr double kQuarterTurn = 1.5707963268;
inline constexpr double kHalfTurn = 3.1415926536;
inline constexpr double kThreeQuarterTurn = 4.7123889804;
inline constexpr double kFullTurn = 6.2831853072;

// External differences (y northwards) to distance and azimuth.
void ToAzimuth(double dx, double dy, double& distance, double& azimuth);
// Image pixel differences (y downwards) to distance and azimuth.
void ToAzimuthPixels(int dx, int dy, double& distance, double& azimuth);
// Distance and azimuth to external differences.
void FromAzimuth(double distance, double azimuth, double& dx, double& dy);
// Distance and azimuth to image pixel differences, each truncated towards zero.
void FromAzimuthPixels(double distance, double azimuth, int& dx, int& dy);
