"""Runs the given benchmark programs and prints their figures as one Markdown table."""
import json
import subprocess
import sys

# The most that our time may be, as a multiple of OpenCV's in the same run; a job with its arguments comes
# before the job alone.
BOUNDS = {
    "FitCamera300": 0.5,
    "PixelToWorld": 0.15,
    "WorldToPixel": 0.3,
    "PerspectivePoints": 1,
    "CachedCorrection, threads 1": 0.5,
    "CachedCorrection": 0.7,
    "FirstCorrection, threads 8": 1,
    "FirstCorrection": 2,
    "FindChessboard, threads 1": 0.2,
    "FindChessboard": 0.1,
    "FindNoChessboard": 0.1,
    "FindDots": 0.25,
}
# The most that our time may be over the floor's, where the job is bound by memory.
FLOOR_BOUNDS = {"threads 8": 1.1}
MILLISECONDS = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
OPTIONS = ["--benchmark_format=json", "--benchmark_repetitions=3", "--benchmark_min_time=0.2",
           "--benchmark_enable_random_interleaving=true"]


def run(program):
    """Returns {(job, arguments): {contender: median run}}; a name is Job/contender/argument:value."""
    output = subprocess.run([program, *OPTIONS], check=True, capture_output=True).stdout
    jobs = {}
    results = json.loads(output)["benchmarks"]
    for result in sorted(results, key=lambda r: (r["family_index"], r["per_family_instance_index"])):
        if result.get("error_occurred"):
            sys.exit(f"{result['run_name']}: {result['error_message']}")
        if result.get("aggregate_name") == "median":
            job, contender, *rest = result["run_name"].split("/")
            arguments = " ".join(word.replace(":", " ") for word in rest if ":" in word)
            jobs.setdefault((job, arguments), {})[contender] = result
    return jobs


def milliseconds(result):
    return result["real_time"] * MILLISECONDS[result["time_unit"]]


def row(job, arguments, contenders):
    ours, theirs = contenders.get("qvl"), contenders.get("opencv")
    cells = [f"{job}, {arguments}" if arguments else job, "", "", "", "", ""]
    if not ours:  # a yardstick of OpenCV's alone
        cells[2] = f"{milliseconds(theirs):.2f}"
        return cells
    cells[1] = f"{milliseconds(ours):.2f}"
    if theirs:
        ratio = milliseconds(ours) / milliseconds(theirs)
        cells[2:4] = f"{milliseconds(theirs):.2f}", f"{ratio:.2f}"
        bound = BOUNDS.get(f"{job}, {arguments}", BOUNDS.get(job))
        if bound is not None:
            cells[4] = f"{bound}" + (" MISSED" if ratio > bound else "")
    if "peak_mb" in ours:
        cells[5] = f"{ours['peak_mb']:.1f}"
    return cells


def floor_row(job, arguments, contenders):
    """Our time over that of a plain pass over the same bytes: the most that memory allows."""
    ours, floor = contenders["qvl"], contenders["floor"]
    ratio = milliseconds(ours) / milliseconds(floor)
    label = f"{job}, {arguments}" if arguments else job
    bound = FLOOR_BOUNDS.get(arguments)
    verdict = "" if bound is None else f"{bound}" + (" MISSED" if ratio > bound else "")
    return [f"{label}, memory floor", f"{milliseconds(floor):.2f}", "", f"{ratio:.2f}", verdict, ""]


def print_row(cells):
    print(f"| {cells[0]:32} | " + " | ".join(f"{cell:>10}" for cell in cells[1:]) + " |", flush=True)


def main(programs):
    print_row(["job", "qvlcal ms", "OpenCV ms", "ratio", "bound", "peak MB"])
    print_row(["-" * 32] + ["-" * 9 + ":"] * 5)
    for program in programs:
        for (job, arguments), contenders in run(program).items():
            print_row(row(job, arguments, contenders))
            if "floor" in contenders:
                print_row(floor_row(job, arguments, contenders))


if __name__ == "__main__":
    main(sys.argv[1:])
