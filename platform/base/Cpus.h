#pragma once

// The number of CPUs this process may run on: what `taskset`, a cgroup's cpuset or a parent's affinity
// leaves it, not the machine's count. Every pool sizes itself from this, so a process bound to two cores
// starts two threads, not sixteen that take turns on two. Never less than 1.
int UsableCpuCount();
