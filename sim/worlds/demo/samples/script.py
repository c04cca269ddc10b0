#!/usr/bin/env python3
"""Summarise the monthly sales export (data.csv) by region."""

import csv
import sys
from collections import defaultdict


def totals(path):
    by_region = defaultdict(float)
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            by_region[row["region"]] += float(row["amount"])
    return dict(by_region)


if __name__ == "__main__":
    for region, amount in sorted(totals(sys.argv[1] if len(sys.argv) > 1 else "data.csv").items()):
        print(f"{region:<10} {amount:>10.2f}")
