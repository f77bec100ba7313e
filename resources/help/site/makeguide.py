#!/usr/bin/env python3
"""Rebuilds the frame of the two user guide pages (guide-en.html, guide-ru.html) around their article sections:
the header, the navigation with the search line, the style and the script. The sections themselves are written
by hand in the pages; run this from anywhere after adding, removing or renaming one, so that the navigation
follows. Each page is complete in itself (nothing is loaded from outside), so it reads the same opened in a
browser as in the program's guide window, which uses only the article sections."""

import html
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))

TEXTS = {
    "en": {
        "lang": "en",
        "title": "Velmora CAD — Full user guide",
        "subtitle": "Ostrel user guide · October 15, 2026 · English edition",
        "search": "Search all sections: VIA, Crop, notch…",
        "found": "Topics: %1 of %2",
        "none": "No matches. Try a different search query.",
        "contents": "Contents",
    },
    "ru": {
        "lang": "ru",
        "title": "Velmora CAD — Полное руководство",
        "subtitle": "Руководство версии Ostrel · 15 октября 2026 · Русская редакция",
        "search": "Поиск по всем разделам: VIA, Crop, выемка…",
        "found": "Найдено разделов: %1 из %2",
        "none": "Совпадений нет. Измените поисковый запрос.",
        "contents": "Содержание",
    },
}

STYLE = """
* { box-sizing: border-box; }
body { margin: 0; font-family: "Segoe UI", "DejaVu Sans", Arial, sans-serif; color: #1d2b36; background: #f4f7f8; }
header { background: #0f2a3a; color: #f0f5fc; padding: 18px 28px; }
header h1 { margin: 0; font-size: 24px; }
header p { margin: 6px 0 0; color: #9de7ff; font-size: 13px; }
.layout { display: flex; align-items: flex-start; }
nav { position: sticky; top: 0; width: 320px; max-height: 100vh; overflow-y: auto; padding: 16px; background: #ffffff;
      border-right: 1px solid #d6e0e4; }
nav input { width: 100%; padding: 8px; border: 1px solid #9fb4bd; border-radius: 4px; font-size: 14px; }
nav .status { margin: 8px 0 12px; font-size: 12px; color: #4f6470; }
nav .stage { margin: 14px 0 4px; font-weight: 600; color: #006e80; font-size: 13px; }
nav a { display: block; padding: 3px 0 3px 8px; color: #1d2b36; text-decoration: none; font-size: 13px; }
nav a:hover { color: #006e80; }
main { flex: 1; padding: 12px 36px 48px; max-width: 980px; }
section.article { background: #ffffff; border: 1px solid #d6e0e4; border-radius: 6px; padding: 4px 24px 16px;
                  margin: 16px 0; }
h2 { color: #006e80; } h3 { color: #294d5d; }
p { margin-top: 10px; margin-bottom: 14px; line-height: 1.45; } li { margin-bottom: 8px; line-height: 1.4; }
a { color: #006e80; }
table { border-collapse: collapse; } th { background: #edf3f5; text-align: left; }
td, th { padding: 8px; border: 1px solid #d6e0e4; vertical-align: top; }
code, kbd { background: #edf1f4; padding: 1px 4px; border-radius: 3px; font-family: Consolas, "DejaVu Sans Mono", monospace; }
.path, .check, .note, .example { background: #edf5f6; padding: 12px; border-left: 4px solid #4ddae6; margin: 12px 0; }
summary { font-weight: 600; color: #294d5d; cursor: pointer; margin: 8px 0; }
.hidden { display: none; }
.nomatch { padding: 24px; color: #4f6470; }
"""

SCRIPT = """
(function () {
  var input = document.getElementById('search');
  var status = document.getElementById('status');
  var noMatch = document.getElementById('nomatch');
  var sections = Array.prototype.slice.call(document.querySelectorAll('section.article'));
  var found = status.getAttribute('data-template');
  function fold(text) { return text.toLowerCase().split('\\u0451').join('\\u0435'); }
  var texts = sections.map(function (s) { return fold(s.textContent); });
  function apply() {
    var terms = fold(input.value).split(/\\s+/).filter(function (t) { return t.length > 0; });
    var shown = 0;
    sections.forEach(function (section, i) {
      var match = terms.every(function (t) { return texts[i].indexOf(t) >= 0; });
      section.classList.toggle('hidden', !match);
      var link = document.querySelector('nav a[data-target="' + section.id + '"]');
      if (link) { link.classList.toggle('hidden', !match); }
      if (match) { shown++; }
    });
    document.querySelectorAll('nav .stage').forEach(function (stage) {
      var visible = document.querySelectorAll('nav a[data-stage="' + stage.getAttribute('data-stage') +
                                              '"]:not(.hidden)').length;
      stage.classList.toggle('hidden', visible === 0);
    });
    status.textContent = found.replace('%1', shown).replace('%2', sections.length);
    noMatch.classList.toggle('hidden', shown > 0);
  }
  input.addEventListener('input', apply);
  apply();
})();
"""

SECTION = re.compile(r'<section class="article" id="([^"]+)" data-stage="([^"]+)">([\s\S]*?)</section>')
HEADING = re.compile(r"<h2>([\s\S]*?)</h2>")


def build(language):
    texts = TEXTS[language]
    path = os.path.join(HERE, "guide-%s.html" % language)
    with open(path, encoding="utf-8") as source:
        body = "\n\n".join(match.group(0) for match in SECTION.finditer(source.read()))
    nav = []
    stage = None
    for match in SECTION.finditer(body):
        section_id, stage_label, inner = match.groups()
        title = re.sub(r"<[^>]+>", "", HEADING.search(inner).group(1))
        if stage_label != stage:
            stage = stage_label
            nav.append('<div class="stage" data-stage="%s">%s</div>' % (stage_label[:2], html.escape(stage_label)))
        nav.append('<a href="#%s" data-target="%s" data-stage="%s">%s</a>'
                   % (section_id, section_id, stage_label[:2], title))
    page = """<!DOCTYPE html>
<html lang="%(lang)s">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%(title)s</title>
<style>%(style)s</style>
</head>
<body>
<header><h1>%(title)s</h1><p>%(subtitle)s</p></header>
<div class="layout">
<nav>
<input id="search" type="search" placeholder="%(search)s" aria-label="%(search)s">
<div id="status" class="status" data-template="%(found)s"></div>
<div class="stage-list">%(contents_label)s</div>
%(nav)s
</nav>
<main>
<div id="nomatch" class="nomatch hidden">%(none)s</div>
%(body)s
</main>
</div>
<script>%(script)s</script>
</body>
</html>
""" % {
        "lang": texts["lang"],
        "title": html.escape(texts["title"]),
        "subtitle": html.escape(texts["subtitle"]),
        "search": html.escape(texts["search"]),
        "found": html.escape(texts["found"]),
        "none": html.escape(texts["none"]),
        "contents_label": "<b>%s</b>" % html.escape(texts["contents"]),
        "nav": "\n".join(nav),
        "body": body.strip(),
        "style": STYLE,
        "script": SCRIPT,
    }
    with open(path, "w", encoding="utf-8") as output:
        output.write(page)


if __name__ == "__main__":
    build("en")
    build("ru")
