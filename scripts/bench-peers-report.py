#!/usr/bin/python3
"""Turns the JSON of one bench_peers run into the peer section at the top of BENCHMARKS.md
(between its two marker comments, which it adds after the title when they are missing) and
two charts: docs/peers.png (each effect whole against the peers of its kind) and
docs/scaling.png (cost against block size and sample rate). Run by scripts/bench-peers.sh."""
import argparse
import json
import os
import sys

BEGIN = "<!-- peers: written by scripts/bench-peers.sh -->"
END = "<!-- peers: end -->"
BUDGET_MS = 64 / 192000 * 1e3 / 2


def load(path):
    with open(path) as f:
        data = json.load(f)
    figures, errors = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "")
            continue
        # With repetitions only the medians are read; a single run stands for itself.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        figures[name] = b
    return data["context"], figures, errors


def ns(b):
    return b["ns_per_frame"] * 1e9 if b["ns_per_frame"] < 1e-3 else b["ns_per_frame"]


def fmt(x):
    return "—" if x is None else (f"{x:.2f}" if x < 10 else f"{x:.1f}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("json")
    p.add_argument("--load", action="append", default=[])
    p.add_argument("--benchmarks", required=True)
    p.add_argument("--charts", required=True)
    a = p.parse_args()
    context, figures, errors = load(a.json)

    kinds = {k[5:]: v.split(", ") for k, v in context.items() if k.startswith("kind:")}
    kind_of = {e: k for k, effects in kinds.items() for e in effects}

    def whole(effect, block):
        b = figures.get(f"whole/{effect}/{block}")
        return ns(b) if b else None

    def peers(kind, block):
        found = []
        for name, b in figures.items():
            parts = name.split("/")
            if parts[0] == "peer" and parts[1] == kind and parts[-1] == str(block):
                found.append(("/".join(parts[2:-1]), ns(b), b.get("mono_pair", 0) >= 0.5))
        return sorted(found, key=lambda x: x[1])

    switch = {}
    for name, b in figures.items():
        if name.startswith("switch/"):
            switch[name.split("/")[1]] = b

    effects = ["NO FX"] + [e for e in context.get("effects", "").split(", ") if e]
    frame = whole("NO FX", 512)

    lines = [BEGIN, "", "## Tessaro whole against its peers (through LV2)", ""]
    lines += [
        "Each effect in slot 1 of Tessaro.lv2 (the other slots at NO FX), the plug-in with all slots at",
        "NO FX, and the four costliest effects chained, next to the open-source LV2 plug-ins Debian",
        "ships for the same kind of effect, all hosted through lilv in one run of",
        "`bench/bench_peers.cpp` (its table names each peer by URI, with the settings that make it",
        "do comparable work). The same music-like stereo signal at -20 dBFS RMS, 48 kHz,",
        "flush-to-zero, one instance (a mono peer runs one instance per channel, marked ², so every",
        "figure is per stereo frame). CPU-time ns per stereo frame, median of the repetitions.",
        "\"Effect only\" is the whole figure less the NO FX one of the same run. \"Worst block\" is",
        f"the slowest block while the effect is switched into slot 1 at 192 kHz with 64-sample",
        f"blocks (budget 0.33 ms, target under {BUDGET_MS:.3f} ms), see below.",
        "",
        "```",
        "scripts/install-peers.sh   # the peer plug-ins and matplotlib, from Debian",
        "scripts/bench-peers.sh     # builds bench_peers, runs it, rewrites this section and the charts",
        "```",
        "",
        "The peers come from Debian 12's packages of the Calf, Guitarix, mda, swh, x42, LSP, ZAM,",
        "Invada and fomp collections and Ardour's own plug-ins (`ardour-lv2-plugins`); the plain gain",
        "is the LV2 example amplifier.",
        "",
    ]
    if a.load:
        lines += ["Load while measuring (`uptime` before and after): " + "; ".join(f"`{l.strip()}`" for l in a.load), ""]
    lines += [
        "| effect | Tessaro whole, 512 | effect only, 512 | whole, 64 | worst block at switch, ms | peers of its kind, 512 (64) |",
        "|---|---|---|---|---|---|",
    ]

    def peer_cell(kind):
        cells = []
        at64 = {label: v for label, v, _ in peers(kind, 64)}
        for label, v, mono in peers(kind, 512):
            mark = "²" if mono else ""
            cells.append(f"{label}{mark} {fmt(v)} ({fmt(at64.get(label))})")
        return "; ".join(cells) if cells else "—"

    chart_rows = []
    for effect in effects:
        w512, w64 = whole(effect, 512), whole(effect, 64)
        if w512 is None and w64 is None:
            continue
        own = None if effect == "NO FX" or w512 is None or frame is None else w512 - frame
        s = switch.get(effect)
        worst = f"{s['worst_ms']:.3f}" if s else "—"
        kind = kind_of.get(effect)
        label = "all slots NO FX" if effect == "NO FX" else effect
        lines.append(f"| {label} | {fmt(w512)} | {fmt(own)} | {fmt(w64)} | {worst} | {peer_cell(kind) if kind else '—'} |")
        chart_rows.append((label, w512, kind))
    chain = whole("four costliest", 512)
    if chain is not None:
        lines.append(f"| the four costliest chained ({context.get('costliest', '4BAND-FUZZ, DISTOFUZZ, REVERB, LP FILTER')}) "
                     f"| {fmt(chain)} | {fmt(chain - frame if frame else None)} | {fmt(whole('four costliest', 64))} | — | — |")
        chart_rows.append(("four costliest chained", chain, None))
    lines.append("")

    skipped = sorted({n.split("/")[2] + ": " + m for n, m in errors.items() if n.startswith("peer/")})
    if skipped:
        lines += ["Skipped in this run: " + "; ".join(skipped) + ".", ""]

    lines += ["![Tessaro whole against its peers](docs/peers.png)", ""]

    # Cost against block size and rate.
    sweep_effects = []
    for name in figures:
        parts = name.split("/")
        if parts[0] == "sweep" and parts[2] not in sweep_effects:
            sweep_effects.append(parts[2])
    blocks = sorted({int(n.split("/")[3]) for n in figures if n.startswith("sweep/block/")})
    rates = sorted({int(n.split("/")[3]) for n in figures if n.startswith("sweep/rate/")})

    def sweep(kind, effect, x):
        b = figures.get(f"sweep/{kind}/{effect}/{x}")
        return ns(b) if b else None

    if sweep_effects:
        lines += [
            "### Cost against block size and sample rate",
            "",
            "Tessaro whole through LV2, ns per stereo frame: block sizes at 48 kHz, sample rates at 512-sample",
            "blocks (\"NO FX\" is the frame alone).",
            "",
            "| block | " + " | ".join(sweep_effects) + " |",
            "|---|" + "---|" * len(sweep_effects),
        ]
        for x in blocks:
            lines.append(f"| {x} | " + " | ".join(fmt(sweep("block", e, x)) for e in sweep_effects) + " |")
        lines += ["", "| rate (Hz) | " + " | ".join(sweep_effects) + " |", "|---|" + "---|" * len(sweep_effects)]
        for x in rates:
            lines.append(f"| {x} | " + " | ".join(fmt(sweep("rate", e, x)) for e in sweep_effects) + " |")
        lines += ["", "![Cost against block size and sample rate](docs/scaling.png)", ""]

    if switch:
        lines += [
            "### Worst block when an effect is switched in",
            "",
            "Tessaro.lv2 at 192 kHz with 64-sample blocks (0.33 ms of audio each), audio running: slot 1",
            "at NO FX for 100 ms, then the effect selected and every block's thread CPU time taken for",
            "100 ms; 25 rounds. \"Switch\" is the slowest block of the first 50 ms in the median",
            "round, \"worst round\" the same in the slowest round, \"noise\" the slowest of the last",
            "50 ms in the median round (what the shared machine's interruptions alone give with the",
            "effect running), \"block\" the median block; each the median of the repetitions.",
            f"Target: switch under {BUDGET_MS:.3f} ms.",
            "",
            "| effect | block, ms | switch, ms | worst round, ms | noise, ms |",
            "|---|---|---|---|---|",
        ]
        for effect in effects:
            s = switch.get(effect)
            if s:
                lines.append(f"| {effect} | {s['block_ms']:.4f} | {s['worst_ms']:.3f} | {s['worst_max_ms']:.3f} "
                             f"| {s.get('steady_worst_ms', 0):.3f} |")
        lines.append("")
    lines.append(END)
    section = "\n".join(lines) + "\n"

    with open(a.benchmarks) as f:
        text = f.read()
    if BEGIN in text and END in text:
        text = text[: text.index(BEGIN)] + section + text[text.index(END) + len(END) + 1 :]
    else:
        head, _, rest = text.partition("\n")
        text = head + "\n\n" + section + rest
    with open(a.benchmarks, "w") as f:
        f.write(text)

    charts(a.charts, chart_rows, kinds, peers, sweep_effects, blocks, rates, sweep)


def charts(folder, chart_rows, kinds, peers, sweep_effects, blocks, rates, sweep):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("matplotlib is missing: run scripts/install-peers.sh")
    os.makedirs(folder, exist_ok=True)

    # One group per kind: Tessaro's effects of that kind, then its peers, fastest first.
    bars = []
    for kind, effects in kinds.items():
        group = [(("Tessaro, all NO FX" if label == "all slots NO FX" else "Tessaro " + label), v, True)
                 for label, v, k in chart_rows if k == kind and v is not None]
        group += [(label, v, False) for label, v, _ in peers(kind, 512)]
        if group:
            bars.append((kind, group))
    for label, v, k in chart_rows:
        if k is None and v is not None:
            bars.append(("chain", [("Tessaro " + label, v, True)]))
    labels, values, colors, ticks = [], [], [], []
    for kind, group in bars:
        for label, v, ours in group:
            labels.append(label)
            values.append(v)
            colors.append("#d9541e" if ours else "#4a78b0")
        labels.append("")
        values.append(0)
        colors.append("white")
    fig, ax = plt.subplots(figsize=(9, 0.22 * len(labels) + 1.2))
    y = list(range(len(labels)))[::-1]
    ax.barh(y, [max(v, 1e-3) for v in values], color=colors, height=0.8)
    for yy, v, label in zip(y, values, labels):
        if label:
            ax.text(v * 1.05, yy, f"{v:.1f}", va="center", fontsize=7)
    ax.set_ylim(-0.7, len(labels) - 0.3)
    ax.set_yticks(y)
    ax.set_yticklabels(labels, fontsize=7)
    ax.set_xscale("log")
    ax.set_xlim(0.5, max(values) * 2.5)
    ax.set_xlabel("ns per stereo frame (48 kHz, 512-sample blocks; log scale)")
    ax.set_title("Tessaro whole (orange) against the LV2 peers of each kind (blue)")
    ax.grid(axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "peers.png"), dpi=110)
    plt.close(fig)

    if not sweep_effects:
        return
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
    for e in sweep_effects:
        xs = [x for x in blocks if sweep("block", e, x) is not None]
        left.plot(xs, [sweep("block", e, x) for x in xs], marker="o", label=e)
        xs = [x for x in rates if sweep("rate", e, x) is not None]
        right.plot([x / 1000 for x in xs], [sweep("rate", e, x) for x in xs], marker="o", label=e)
    left.set_xscale("log", base=2)
    left.set_yscale("log")
    left.set_xlabel("block size (samples), 48 kHz")
    left.set_ylabel("ns per stereo frame (log scale)")
    left.set_title("Cost against block size")
    right.set_xlabel("sample rate (kHz), 512-sample blocks")
    right.set_ylabel("ns per stereo frame")
    right.set_title("Cost against sample rate")
    for ax in (left, right):
        ax.grid(alpha=0.3, which="both")
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(folder, "scaling.png"), dpi=110)
    plt.close(fig)


if __name__ == "__main__":
    main()
