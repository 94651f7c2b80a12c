#pragma once
// The engine's single-precision square root: a reciprocal-square-root estimate refined by exactly one
// Newton-Raphson step, then multiplied by x. Every engine caller of a square root goes through
// `Math::Sqrt`, which is `_FSqrt`; results carry the error of one refinement step and are not
// correctly rounded. The C library's own sqrt is left alone on the host, so code outside the engine
// (the host kits) keeps the library's result.

/// The processor's reciprocal-square-root estimate. The console's instruction is good to 1/4096
/// relative; the host has none, so it seeds with the exponent-halving bit trick in double precision,
/// refines three times there and rounds to float: within about half a float step of 1/sqrt(x), and
/// deterministic (no library call). Exact for powers of 4, so `_FSqrt`(1) = 1 and `_FSqrt`(4) = 2.
/// Special values follow the instruction: +-0 gives +-inf, +inf gives +0, a negative or NaN argument
/// gives NaN; denormals are estimated, not flushed.
float VQRSqrtEstimate(float x);

/// 1/sqrt(x): the estimate y, then r = 0.5 y (3 - x y^2). When r is not a number (x = 0 or +inf)
/// the result is x itself, which makes `_FSqrt`(0) = 0 and `_FSqrt`(+inf) = +inf.
float _FrSqrt(float x);

/// x * `_FrSqrt`(x). A negative argument has no defined result.
float _FSqrt(float x);
