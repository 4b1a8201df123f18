#!/usr/bin/env bash
# A one-node Slurm cluster of Debian's packages (munge, slurmctld, slurmd,
# slurm-client) for the tests, everything in one scratch folder: munge's own
# key and socket, Slurm's configuration on free ports, its state, spool and logs.
#   slurm-cluster.sh start DIR   makes DIR afresh, starts munged, slurmctld and
#                                slurmd, and waits for the node to take jobs
#   slurm-cluster.sh stop DIR    cancels the cluster's jobs, stops the daemons
#                                by the process ids of their pid files, and
#                                removes DIR
# Clients reach the cluster with SLURM_CONF=DIR/slurm.conf. Runs as root: the
# daemons and the jobs run as root, as the test does.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [[ $command != start && $command != stop ]] || [[ -z $dir ]]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi
dir=$(realpath -m -- "$dir")
export SLURM_CONF=$dir/slurm.conf

# The daemons in the order they stop: each with the program its pid must run,
# so that a pid file left by an older run never names another process.
daemons=(slurmd slurmctld munged)
declare -A program=(
    [munged]=$(realpath /usr/sbin/munged)
    [slurmctld]=$(realpath /usr/sbin/slurmctld)
    [slurmd]=$(realpath /usr/sbin/slurmd)
)

# NAME: the pid of the daemon NAME when its pid file names it and it is running.
running_pid() {
    local file=$dir/$1.pid pid
    [[ -s $file ]] || return 1
    pid=$(<"$file")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "${program[$1]}" ]] || return 1
    echo "$pid"
}

# PID: whether the process has ended, a zombie included (the daemons are the
# children of init, which may take a while to reap them).
ended() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z ]]
}

stop_daemon() {
    local name=$1 pid
    pid=$(running_pid "$name") || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        ended "$pid" && return 0
        sleep 0.1
    done
    echo "$name ($pid) still running after 10 s: killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
}

stop() {
    # Jobs first, while slurmctld can still end them: their steps are not
    # children of slurmd and would outlive it.
    if running_pid slurmctld >/dev/null && running_pid slurmd >/dev/null; then
        scancel --full --signal=KILL --user=root 2>/dev/null || true
        for _ in $(seq 100); do
            [[ -z $(squeue --noheader --user=root 2>/dev/null) ]] && break
            sleep 0.1
        done
    fi
    local name
    for name in "${daemons[@]}"; do
        stop_daemon "$name"
    done
}

show_logs() {
    local log
    for log in "$dir"/*.log; do
        [[ -f $log ]] || continue
        echo "--- $log" >&2
        tail -n 20 "$log" >&2
    done
}

# Two TCP ports that nothing listens on now, one a line.
free_ports() {
    python3 -c '
import socket
held = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
for s in held:
    print(s.getsockname()[1])
'
}

start() {
    # A cluster left by a run that was stopped short goes first.
    stop
    rm -rf -- "$dir"
    mkdir -p -- "$dir/state" "$dir/spool"
    # munged refuses a socket folder that others cannot enter.
    chmod 755 -- "$dir"

    local host ports
    host=$(hostname -s)
    mapfile -t ports < <(free_ports)

    head -c 1024 /dev/urandom >"$dir/munge.key"
    chmod 400 -- "$dir/munge.key"

    cat >"$SLURM_CONF" <<CONF
ClusterName=midiwavtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
ReturnToService=2
KillWait=5
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

    munged --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
        --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
    slurmctld
    slurmd -N "$host"

    # Up when the node takes jobs: idle, as it registered with slurmctld.
    local state=
    for _ in $(seq 300); do
        state=$(sinfo --noheader --nodes="$host" --format=%T 2>/dev/null || true)
        [[ $state == idle ]] && return 0
        sleep 0.1
    done
    echo "the node is not idle after 30 s (state: ${state:-none})" >&2
    return 1
}

if [[ $command == start ]]; then
    if ! start; then
        show_logs
        stop
        exit 1
    fi
else
    stop
    rm -rf -- "$dir"
fi
