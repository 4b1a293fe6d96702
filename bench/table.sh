#!/bin/sh
# Prints the rows the benchmarks appended to the table file as one Markdown table, with the machine and its
# load, so that it can go into bench/README.md as it stands. With a second file (the same programs run bound
# to two cores), each figure's two-core run is set beside it, and a goal is met only when both runs meet it.
table="$1"
two="$2"
[ -s "$table" ] || { echo "no benchmark figures in $table" >&2; exit 1; }
echo
echo "Machine: $(nproc --all) cores ($(nproc) for this process), $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n1); load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if [ -z "$two" ]; then
    echo "| figure | ours | peer | ratio | goal | met |"
    echo "|---|---|---|---|---|---|"
    awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$table"
    unmet=$(grep -c 'NOT met' "$table")
    echo
    echo "$(wc -l < "$table") figures, $unmet goals not met on this run."
    exit 0
fi
[ -f "$two" ] || : > "$two"
echo "| figure | ours | peer | ratio | ours, 2 cores | peer, 2 cores | ratio, 2 cores | goal | met |"
echo "|---|---|---|---|---|---|---|---|---|"
# A figure named twice in one run is matched with the same occurrence in the other.
awk -F '\t' '
    NR == FNR { k = $1 SUBSEP (++seen2[$1]); o[k] = $2; p[k] = $3; r[k] = $4; m[k] = $6; next }
    {
        k = $1 SUBSEP (++seen[$1]); rows++
        if (k in o) { o2 = o[k]; p2 = p[k]; r2 = r[k]; m2 = m[k] } else { o2 = p2 = r2 = "-"; m2 = "" }
        if ($6 == "met" && (m2 == "met" || m2 == "")) met = m2 == "" ? "met (no 2-core run)" : "met"
        else if ($6 == "met") met = "NOT met at 2 cores"
        else if (m2 == "met") met = "NOT met at all cores"
        else met = "NOT met"
        if (met ~ /NOT met/) unmet++
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, o2, p2, r2, $5, met
    }
    END { printf "\n%d figures, %d goals not met on this run (at all cores, at two, or both).\n", rows, unmet }
' "$two" "$table"
