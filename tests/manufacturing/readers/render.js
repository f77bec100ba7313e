// Renders one Gerber file as another program would show it: gerber-to-svg (the tracespace reader) makes an SVG,
// resvg rasterises it. The picture covers a window given in the file's millimetres (its lower left corner, its
// size) at a number of pixels per millimetre, black copper on white, Y upwards as on the board.
//
// Usage: node render.js FILE.gbr OUT.png ORIGIN_X ORIGIN_Y WIDTH_PX HEIGHT_PX PIXELS_PER_MM
// Prints nothing and exits 0 on success; prints the reader's complaint and exits 2 otherwise.
'use strict';
const fs = require('fs');
const gerberToSvg = require('gerber-to-svg');
const { Resvg } = require('@resvg/resvg-js');

const [input, output, originX, originY, widthPx, heightPx, perMm] = process.argv.slice(2);
const scale = 1000; // gerber-to-svg draws a millimetre file in thousandths of a millimetre
const ox = Number(originX), oy = Number(originY), w = Number(widthPx), h = Number(heightPx), k = Number(perMm);

const converter = gerberToSvg(fs.readFileSync(input, 'utf8'), { id: 'layer', attributes: { color: '#000' } },
  (error, svg) => {
    if (error) {
      console.error(String(error));
      process.exit(2);
    }
    // The image is flipped by translate(0, T) scale(1, -1): a file Y of y lies at T - y in the SVG.
    const flip = /<g transform="translate\(0,(-?[0-9.e+-]+)\) scale\(1,-1\)"/.exec(svg);
    const t = flip ? Number(flip[1]) : 0;
    const box = [ox * scale, t - (oy + h / k) * scale, (w / k) * scale, (h / k) * scale].join(' ');
    const framed = svg.replace(/<svg ([^>]*?)width="[^"]*" height="[^"]*" viewBox="[^"]*"/,
                               `<svg $1width="${w}" height="${h}" viewBox="${box}"`);
    const png = new Resvg(framed, { background: '#ffffff', fitTo: { mode: 'original' } }).render().asPng();
    fs.writeFileSync(output, png);
  });
// The reader does not know the X2 attribute commands and says so for each; anything else it says is reported.
converter.on('warning', (warning) => {
  if (!/^block "%T[FADO]/.test(warning.message))
    console.error('warning: ' + warning.message);
});
