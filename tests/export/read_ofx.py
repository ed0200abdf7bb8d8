#!/usr/bin/python3
"""Reads OFX files with ofxparse, an independent reader, for the export tests.

Usage: read_ofx.py FILE.ofx  ->  [{"id", "type", "start", "end", "balance",
"transactions": [{"id", "type", "amount", "date", "payee", "memo"}]}, ...]
"""
import json
import sys

from ofxparse import OfxParser


def day(d):
    return d.date().isoformat() if d is not None else None


def main(path):
    with open(path, "rb") as f:
        ofx = OfxParser.parse(f)
    out = []
    for acct in ofx.accounts:
        st = acct.statement
        out.append({
            "id": acct.account_id,
            "type": acct.type,  # ofxparse.AccountType: 1 bank, 2 credit card
            "start": day(st.start_date),
            "end": day(st.end_date),
            "balance": str(st.balance),
            "transactions": [{
                "id": t.id,
                "type": t.type,
                "amount": str(t.amount),
                "date": day(t.date),
                "payee": t.payee,
                "memo": t.memo,
            } for t in st.transactions],
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
