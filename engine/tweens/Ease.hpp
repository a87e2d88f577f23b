#pragma once
// Easing functions: each maps a time fraction t in [0, 1] to a progress value (0 at 0 and 1 at
// 1 as a rule; the back kinds overshoot in between, the expo kinds miss the ends by 2^-10). They
// keep no state, check nothing, and can be passed as EaseFunction values (Ease::quadOut).
namespace cg {

class Ease {
public:
    Ease() = delete;

    static double get_PI() { return 3.141592653589793; }  // pi
    static double get_PI2() { return 3.141592653589793 * 0.5; }  // half of pi
    static double get_EL() { return 2 * 3.141592653589793 / 0.45; }  // 2 pi / 0.45

    // Each curve comes in three: In starts slowly, Out ends slowly, InOut does both.
    static double quadIn(double t);      // t^2
    static double quadOut(double t);     // quadIn mirrored: fast start, slow end
    static double quadInOut(double t);   // quadIn for the first half, quadOut for the second
    static double cubeIn(double t);      // t^3
    static double cubeOut(double t);     // cubeIn mirrored
    static double cubeInOut(double t);   // cubeIn, then cubeOut
    static double quartIn(double t);     // t^4
    static double quartOut(double t);    // quartIn mirrored
    static double quartInOut(double t);  // quartIn, then quartOut
    static double quintIn(double t);     // t^5
    static double quintOut(double t);    // quintIn mirrored
    static double quintInOut(double t);  // quintIn, then quintOut
    static double sineIn(double t);      // a quarter of a cosine wave: gentlest of the curves
    static double sineOut(double t);     // a quarter of a sine wave
    static double sineInOut(double t);   // half a cosine wave
    static double bounceIn(double t);    // bounceOut mirrored: hops that grow toward the end
    static double bounceOut(double t);   // hits 1, then bounces off it in three shrinking hops
    static double bounceInOut(double t); // bounceIn, then bounceOut
    static double circIn(double t);      // a quarter circle: slow, then steep
    static double circOut(double t);     // circIn mirrored
    static double circInOut(double t);   // circIn, then circOut
    static double expoIn(double t);      // 2^(10 (t - 1)): flat, then very steep
    static double expoOut(double t);     // expoIn mirrored
    static double expoInOut(double t);   // expoIn, then expoOut
    static double backIn(double t);      // pulls back below 0 first, then goes
    static double backOut(double t);     // overshoots past 1, then settles
    static double backInOut(double t);   // backIn, then backOut

    // An easing function.
    using Function = double (*)(double);
    // The function of that name ("quadOut", ...), or null for an unknown name.
    static Function byName(const char* name);

private:
    static constexpr double B1 = 1 / 2.75;
    static constexpr double B2 = 2 / 2.75;
    static constexpr double B3 = 1.5 / 2.75;
    static constexpr double B4 = 2.5 / 2.75;
    static constexpr double B5 = 2.25 / 2.75;
    static constexpr double B6 = 2.625 / 2.75;
    static double bounce(double x);
};

} // namespace cg
