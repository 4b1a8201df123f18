#!/usr/bin/env bash
# A batch over a Slurm job array, each task converting its share of one list:
#   sbatch --array=1-N midiwav-array.sbatch LIST BASE N OUTPUT REPORTS [OPTION...]
# LIST holds the sources, one path a line; BASE is the folder they are under,
# whose tree the results keep under OUTPUT; N is the number of tasks; OUTPUT is
# the results' folder and REPORTS the reports' folder, both shared by the
# nodes; OPTIONs go to midiwav (--format, --soundfont, -0...). MIDIWAV names
# the program, midiwav on the PATH by default. Each task writes its report,
# REPORTS/JOB_TASK.jsonl. The same command run again after a failure or a
# cancellation renders only what is not complete yet.
#SBATCH --job-name=midiwav
#SBATCH --cpus-per-task=1
set -euo pipefail

if (($# < 5)); then
    echo "usage: sbatch --array=1-N midiwav-array.sbatch LIST BASE N OUTPUT REPORTS [OPTION...]" >&2
    exit 2
fi
list=$1 base=$2 shards=$3 output=$4 reports=$5
shift 5
mkdir -p -- "$reports"
exec "${MIDIWAV:-midiwav}" --convert --files-from "$list" --base "$base" \
    --shard "$SLURM_ARRAY_TASK_ID/$shards" --resume \
    --report "$reports/${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID.jsonl" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" --output "$output" "$@"
