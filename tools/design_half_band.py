#!/usr/bin/env python3
"""Coefficients of the polyphase allpass half-band filters in effects/dsp/half_band.h.

Each filter is H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, where A0 and A1 are chains of
first-order allpass sections (a + z^-1) / (1 + a z^-1) at the lower rate; the sections
alternate between the two branches. The coefficients come from the elliptic half-band
design of Valenzuela and Constantinides ("Digital signal processing schemes for
efficient interpolation and decimation", IEE Proceedings G, 1983), which fixes the
transition band and the stop-band attenuation and yields the lowest order that meets
them.

usage: design_half_band.py TRANSITION ATTENUATION_DB
TRANSITION is the width of the transition band as a fraction of the higher rate,
centred on a quarter of it (0.0833: pass band to 0.2083, stop band from 0.2917).
Prints the coefficients and the filter's worst pass-band and stop-band figures.
"""
import cmath
import math
import sys


def transition_parameters(transition):
    k = math.tan((1 - transition * 2) * math.pi / 4) ** 2
    root = (1 - k * k) ** 0.25
    e = 0.5 * (1 - root) / (1 + root)
    e4 = e ** 4
    q = e * (1 + e4 * (2 + e4 * (15 + 150 * e4)))
    return k, q


def order(attenuation_db, q):
    power = 10 ** (-attenuation_db / 10)
    a = power / (1 - power)
    n = math.ceil(math.log(a * a / 16) / math.log(q))
    return n + 1 if n % 2 == 0 else n


def series(q, n, c, numerator):
    total, i, sign = 0.0, 0 if numerator else 1, 1 if numerator else -1
    while True:
        if numerator:
            term = q ** (i * (i + 1)) * math.sin((2 * i + 1) * c * math.pi / n) * sign
        else:
            term = q ** (i * i) * math.cos(2 * i * c * math.pi / n) * sign
        total += term
        sign, i = -sign, i + 1
        if abs(term) <= 1e-100:
            return total


def coefficients(transition, attenuation_db):
    k, q = transition_parameters(transition)
    n = order(attenuation_db, q)
    result = []
    for c in range(1, (n - 1) // 2 + 1):
        w = series(q, n, c, True) * q ** 0.25 / (series(q, n, c, False) + 0.5)
        x = math.sqrt((1 - w * w * k) * (1 - w * w / k)) / (1 + w * w)
        result.append((1 - x) / (1 + x))
    return result


def response_db(coefs, f):
    z = cmath.exp(2j * math.pi * f)
    branches = [1, 1]
    for i, a in enumerate(coefs):
        branches[i % 2] *= (a + z ** -2) / (1 + a * z ** -2)
    return 20 * math.log10(abs(0.5 * (branches[0] + branches[1] / z)) + 1e-300)


def main():
    transition, attenuation = float(sys.argv[1]), float(sys.argv[2])
    coefs = coefficients(transition, attenuation)
    for a in coefs:
        print("%.17g," % a)
    edge_pass, edge_stop = 0.25 - transition / 2, 0.25 + transition / 2
    steps = 4000
    pass_band = [response_db(coefs, edge_pass * i / steps) for i in range(steps + 1)]
    stop_band = [response_db(coefs, edge_stop + (0.5 - edge_stop) * i / steps) for i in range(steps + 1)]
    print("pass band to %.4f: %.2e .. %.2e dB" % (edge_pass, min(pass_band), max(pass_band)))
    print("stop band from %.4f: %.1f dB or less" % (edge_stop, max(stop_band)))


if __name__ == "__main__":
    main()
