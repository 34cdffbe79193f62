#!/usr/bin/env bash
# Makes the corpus files written by midicsv's csvmidi from the CSV sources
# beside them (ce3k.csv is midicsv's own example, as Debian ships it).
set -euo pipefail
cd "$(dirname "$0")"
for csv in ce3k.csv csv_mixed.csv; do
  csvmidi "$csv" "csvmidi_${csv%.csv}.mid"
done
