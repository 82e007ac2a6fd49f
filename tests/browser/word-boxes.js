// Measures every word of a converted page as the browser lays it out, for the page look checks (the
// browser test's faithful pages, bench/faithful_look.py). Once the page has loaded, its fonts are ready
// and its own scripts have run, writes into a pre element "word-boxes" at the end of the body one line per
// word: "LEFT TOP RIGHT BOTTOM BASELINE TEXT", in CSS pixels from the page's top-left corner, TEXT
// percent-encoded. A word is a run of characters between white space inside one line block (a
// div); it may span several elements. Its box is the DOM Range's bounding rectangle; its baseline
// the bottom of an empty inline block put before its first character once every box is measured.
"use strict";
(function () {
    const space = /[\s\u00a0]/;
    const marks = /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

    function words() {
        const found = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        let block = null, current = null;
        const close = () => {
            if (current !== null) found.push(current);
            current = null;
        };
        while (walker.nextNode()) {
            const node = walker.currentNode;
            const parent = node.parentElement;
            if (parent === null || parent.closest("script, style, title, pre")) continue;
            const div = parent.closest("div");
            if (div !== block) {
                close();
                block = div;
            }
            for (let i = 0; i < node.data.length; i++) {
                if (space.test(node.data[i])) {
                    close();
                    continue;
                }
                if (current === null) current = {startNode: node, start: i, text: ""};
                current.endNode = node;
                current.end = i + 1;
                current.text += node.data[i];
            }
        }
        close();
        return found;
    }

    function measure() {
        const found = words();
        const range = document.createRange();
        const sx = window.scrollX, sy = window.scrollY;
        for (const w of found) {
            range.setStart(w.startNode, w.start);
            range.setEnd(w.endNode, w.end);
            w.box = range.getBoundingClientRect();
        }
        // From the last word back, so that splitting a text node keeps the earlier words' offsets.
        for (let i = found.length - 1; i >= 0; i--) {
            const w = found[i];
            const marker = document.createElement("i");
            marker.style.cssText = "display:inline-block;width:0;height:0;vertical-align:baseline;";
            const rest = w.startNode.splitText(w.start);
            rest.parentNode.insertBefore(marker, rest);
            w.baseline = marker.getBoundingClientRect().bottom + sy;
        }
        const lines = found.map((w) => [w.box.left + sx, w.box.top + sy, w.box.right + sx, w.box.bottom + sy,
                                        w.baseline, encodeURIComponent(w.text.replace(marks, ""))].join(" "));
        const pre = document.createElement("pre");
        pre.id = "word-boxes";
        pre.textContent = lines.join("\n") + "\nend\n";
        document.body.appendChild(pre);
    }

    window.addEventListener("load", () => {
        const ready = document.fonts ? document.fonts.ready : Promise.resolve();
        ready.then(() => setTimeout(measure, 50));
    });
})();
