#!/usr/bin/env python3
"""Interface string tables: res/localizations/<code>.plist for the 22 interface languages.

Every text the game shows is looked up by its English wording, so each table is a
dictionary from the English text to the translation. The data lives in
tools/res/localizations/<code>.json, one file per language:
- en.json holds every key (in the order written to every table) with its English text;
  for most keys the text is the key itself, for a few code-like keys ("BoostStartTips",
  "toRate", ...) it is the English wording.
- the other files hold the translation of every key except the ones in SAME_EVERYWHERE
  (numbers, the game's name and service names), which are copied from en.json unless a
  language gives its own.
The script refuses to write anything when a language misses a key, has a key en.json does
not know, or changes the printf conversions of an entry (they must be those of the
English text, in the same order: the game formats the translations with its own values).
"""
import json
import os
import plistlib
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(HERE, "localizations")

# Language index order of the game: index i reads LANGUAGES[i] + ".plist".
LANGUAGES = ["en", "cns", "cnt", "fr", "it", "de", "es", "nl", "ru", "ko", "jp",
             "hu", "pt", "ar", "vi", "th", "id", "tr", "pl", "da", "el", "cs"]

SAME_EVERYWHERE = ["25", "50", "5 x 5", "6 x 6", "15\"", "30\"", "8\"", "10\"", "12\"",
                   "Tonvale", "Facebook", "Twitter"]

CONVERSION = re.compile(r"%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diouxXeEfgGcsp])")


def conversions(text):
    return CONVERSION.findall(text)


def load(code):
    with open(os.path.join(DATA, code + ".json"), encoding="utf-8") as f:
        return json.load(f)


def build_tables():
    english = load("en")
    errors = []
    for key in SAME_EVERYWHERE:
        if key not in english:
            errors.append("en: shared key %r missing" % key)
    tables = {"en": english}
    for code in LANGUAGES[1:]:
        given = load(code)
        table = {}
        for key, text in english.items():
            if key in given:
                table[key] = given[key]
            elif key in SAME_EVERYWHERE:
                table[key] = text
            else:
                errors.append("%s: no translation of %r" % (code, key))
        for key in given:
            if key not in english:
                errors.append("%s: %r is not a key of en.json" % (code, key))
        for key, text in table.items():
            if conversions(text) != conversions(english[key]):
                errors.append("%s: %r has conversions %s, English has %s"
                              % (code, key, conversions(text), conversions(english[key])))
            if not text.strip():
                errors.append("%s: %r is empty" % (code, key))
        tables[code] = table
    return tables, errors


def main():
    tables, errors = build_tables()
    if errors:
        for e in errors:
            print("gen_localizations: " + e, file=sys.stderr)
        return 1
    root = os.environ.get("RES_DIR") or os.path.join(REPO, "res")
    out_dir = os.path.join(root, "localizations")
    os.makedirs(out_dir, exist_ok=True)
    for code in LANGUAGES:
        data = plistlib.dumps(tables[code], fmt=plistlib.FMT_XML, sort_keys=False)
        with open(os.path.join(out_dir, code + ".plist"), "wb") as f:
            f.write(data)
    print("gen_localizations: %d tables of %d texts into %s"
          % (len(LANGUAGES), len(tables["en"]), out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
