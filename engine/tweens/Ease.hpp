#pragma once
// Easing functions: each maps a time fraction t in [0, 1] to a progress value (0 at 0 and 1 at
// 1 as a rule; the back kinds overshoot in between, the expo kinds miss the ends by 2^-10). They
// keep no state, check nothing, and can be passed as EaseFunction values (Ease::quadOut).
namespace cg {

class Ease {
public:
    Ease() = delete;

    static double get_PI() { return 3.141592653589793; }
    static double get_PI2() { return 3.141592653589793 * 0.5; }  // half of pi
    static double get_EL() { return 2 * 3.141592653589793 / 0.45; }

    static double quadIn(double t);
    static double quadOut(double t);
    static double quadInOut(double t);
    static double cubeIn(double t);
    static double cubeOut(double t);
    static double cubeInOut(double t);
    static double quartIn(double t);
    static double quartOut(double t);
    static double quartInOut(double t);
    static double quintIn(double t);
    static double quintOut(double t);
    static double quintInOut(double t);
    static double sineIn(double t);
    static double sineOut(double t);
    static double sineInOut(double t);
    static double bounceIn(double t);
    static double bounceOut(double t);
    static double bounceInOut(double t);
    static double circIn(double t);
    static double circOut(double t);
    static double circInOut(double t);
    static double expoIn(double t);
    static double expoOut(double t);
    static double expoInOut(double t);
    static double backIn(double t);
    static double backOut(double t);
    static double backInOut(double t);

    // The function of that name ("quadOut", ...), or null for an unknown name.
    using Function = double (*)(double);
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
