#!/bin/sh
# Prints the rows the benchmarks appended to the table file as one Markdown table, with the machine and its
# load, so that it can go into bench/README.md as it stands.
table="$1"
[ -s "$table" ] || { echo "no benchmark figures in $table" >&2; exit 1; }
echo
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n1); load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| figure | ours | peer | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$table"
unmet=$(grep -c 'NOT met' "$table")
echo
echo "$(wc -l < "$table") figures, $unmet goals not met on this run."
