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

Texts are kept as written: they reach settings keys, shared text, alerts and the log, so
none may hold an invisible break hint (a word joiner or a zero-width space). Words that
lines must keep whole but that the line breaker's dictionaries do not know (loanwords in
Thai, verb phrases in Japanese) are listed instead in whole_words.json, by language code;
the script writes them to res/localizations/whole_words.plist (a dictionary from the code
to an array of words), and the game hands a language's words to the text renderer with the
language. Every listed word must occur in a text of its language.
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

# Invisible characters that only steer line breaking.
BREAK_HINTS = ["\u2060", "\u200b"]
WORDS_FILE = "whole_words"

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
    for code, table in tables.items():
        for key, text in table.items():
            for hint in BREAK_HINTS:
                if hint in text:
                    errors.append("%s: %r holds the break hint U+%04X; list the word in %s.json instead"
                                  % (code, key, ord(hint), WORDS_FILE))
    return tables, errors


def build_words(tables):
    words = load(WORDS_FILE)
    errors = []
    for code, listed in words.items():
        if code not in tables:
            errors.append("%s: %r is not a language code" % (WORDS_FILE, code))
            continue
        for word in listed:
            if not word or any(c.isspace() for c in word) or any(h in word for h in BREAK_HINTS):
                errors.append("%s: %s word %r is empty or holds a space or a break hint" % (WORDS_FILE, code, word))
            elif not any(word in text for text in tables[code].values()):
                errors.append("%s: %s word %r occurs in no text of %s" % (WORDS_FILE, code, word, code))
    return words, errors


def main():
    tables, errors = build_tables()
    words, word_errors = build_words(tables)
    errors += word_errors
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
    with open(os.path.join(out_dir, WORDS_FILE + ".plist"), "wb") as f:
        f.write(plistlib.dumps(words, fmt=plistlib.FMT_XML, sort_keys=False))
    print("gen_localizations: %d tables of %d texts and the words of %d languages into %s"
          % (len(LANGUAGES), len(tables["en"]), len(words), out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
