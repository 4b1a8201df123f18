#!/usr/bin/env bash
# contrib/slurm/'s job array on the one-node cluster of slurm-cluster.sh:
#   test-slurm-array.sh CLUSTER_DIR CORPUS_DIR WORK_DIR PROGRAM
# The corpus (make-batch-corpus.sh) in 4 shares: every file converted once,
# the same bytes as one process, the reports complete. Then a run whose task
# is killed with SIGKILL in the middle of a file, and the same array again:
# only what the killed task had not finished is rendered.
set -euo pipefail
cluster=$1 corpus=$2 work=$3
export MIDIWAV=$4
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../contrib/slurm/midiwav-array.sbatch
check=$here/check-batch.py
export SLURM_CONF=$cluster/slurm.conf
shards=4

rm -rf -- "$work"
mkdir -p -- "$work"

# What the daemons said, when the test fails: the cluster's folder goes with it.
show_logs() {
    local log
    for log in "$cluster"/*.log; do
        echo "--- $log" >&2
        tail -n 20 "$log" >&2
    done
}
trap '(($? == 0)) || show_logs' EXIT

# The README shows the script as it is.
python3 - "$script" "$here/../../README.md" <<'EOF'
import sys
script = open(sys.argv[1]).read().splitlines()
readme = open(sys.argv[2]).read()
if "\n".join("    " + line if line else "" for line in script) not in readme:
    sys.exit("README.md does not show contrib/slurm/midiwav-array.sbatch as it is")
EOF

# OUTPUT REPORTS: submits the array; prints its job id.
submit() {
    sbatch --parsable --array=1-"$shards" --chdir="$work" --output="$work/slurm-%A_%a.out" \
        "$script" "$corpus/LIST" "$corpus/midi" "$shards" "$1" "$2"
}

# JOB: waits until the array's tasks have all ended (two minutes at most).
wait_for() {
    for _ in $(seq 1200); do
        [[ -z $(squeue --noheader --array --jobs="$1" 2>/dev/null) ]] && return 0
        sleep 0.1
    done
    echo "job $1 still running after two minutes" >&2
    return 1
}

# JOB: each task's state, "TASK STATE" a line, by task.
task_states() {
    scontrol --oneliner show job "$1" |
        sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*/\1 \2/p' | sort -n
}

expect_states() {
    local job=$1 expected=$2 got
    got=$(task_states "$job")
    if [[ $got != "$expected" ]]; then
        echo "job $job: tasks ended as" >&2
        echo "$got" >&2
        echo "expected" >&2
        echo "$expected" >&2
        tail -n 5 "$work"/slurm-"$job"_*.out >&2 || true
        return 1
    fi
}

all_completed=$(for k in $(seq "$shards"); do echo "$k COMPLETED"; done)

# One run over the whole list.
out="$work/results one"
first=$(submit "$out" "$work/reports one")
wait_for "$first"
expect_states "$first" "$all_completed"
python3 "$check" complete "$corpus/LIST" "$corpus/reference" "$out" "$work/reports one"/*.jsonl
echo "4 shares: every file converted once, the same bytes and tree as one process"

# A run with one task killed in the middle of a file. The first task that has
# finished a file is taken when it holds its next result open, unnamed
# (O_TMPFILE) or under its temporary name, in the output folder or below.
out="$work/results two"
killed=$(submit "$out" "$work/reports two")
target=
for _ in $(seq 1200); do
    while read -r id task; do
        [[ -s "$work/reports two/${killed}_$task.jsonl" ]] || continue
        for pid in $(scontrol listpids "$id" 2>/dev/null | awk 'NR > 1 { print $1 }'); do
            [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$(realpath "$MIDIWAV")" ]] || continue
            for fd in /proc/"$pid"/fd/*; do
                file=$(readlink "$fd" 2>/dev/null) || continue
                if [[ $file == "$out/"?(*/)"#"*" (deleted)" || $file == "$out/"?(*/)".midiwav-"*.tmp ]]; then
                    kill -KILL "$pid"
                    target=$task
                    break 4
                fi
            done
        done
    done < <(squeue --noheader --array --jobs="$killed" --states=RUNNING --format='%A %K' 2>/dev/null)
    sleep 0.02
done
[[ -n $target ]] || { echo "no task caught in the middle of a file" >&2; exit 1; }
wait_for "$killed"
expected=$(for k in $(seq "$shards"); do
    if ((k == target)); then echo "$k FAILED"; else echo "$k COMPLETED"; fi
done)
expect_states "$killed" "$expected"
done_before=$(python3 "$check" interrupted "$corpus/LIST" "$corpus/reference" "$out" "$work/reports two"/*.jsonl)
echo "task $target killed in the middle of a file after $(wc -l <"$work/reports two/${killed}_$target.jsonl")" \
    "of its files; $done_before of all the files were done"

# The same array again: only what was not finished is rendered.
resumed=$(submit "$out" "$work/reports two")
wait_for "$resumed"
expect_states "$resumed" "$all_completed"
python3 "$check" resumed "$corpus/LIST" "$corpus/reference" "$out" \
    --before "$work/reports two/${killed}"_*.jsonl --after "$work/reports two/${resumed}"_*.jsonl
echo "run again: only the unfinished files rendered, the same bytes as one process"
