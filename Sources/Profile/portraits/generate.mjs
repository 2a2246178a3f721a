// Generates the 16 + 16 built-in portraits as PNG files.
//
//   node generate.mjs <node_modules folder> <rsvg-convert> <output folder> [pixel size]
//
// Index i of the "HumanAvatar" and "DJAvatar" sets is the same person: the DJ set
// adds headphones drawn here. Every expression is fixed to a friendly one, since
// random eyes, brows and mouths can come out angry or sick.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modulesDir, rsvgConvert, outputDir, sizeArg] = process.argv.slice(2);
if (!modulesDir || !rsvgConvert || !outputDir) {
  console.error('usage: node generate.mjs <node_modules> <rsvg-convert> <output folder> [pixel size]');
  process.exit(2);
}
const pixelSize = String(Number(sizeArg ?? 256));

// The packages live in the project's third_party tree, not next to this script.
const requireFrom = createRequire(join(modulesDir, 'noop.js'));
const { createAvatar } = await import(pathToFileURL(requireFrom.resolve('@dicebear/core')).href);
const { avataaars } = await import(pathToFileURL(requireFrom.resolve('@dicebear/collection')).href);

const skin = { deep: '614335', brown: 'ae5d29', tan: 'd08b5b', light: 'edb98a', pale: 'ffdbb4' };
const hair = {
  black: '2c1b18', darkBrown: '4a312c', brown: '724133', auburn: 'a55728',
  blonde: 'b58143', silver: 'e8e1e1', red: 'c93305',
};

// One entry per portrait index, in the order of the catalogue's captions.
// bandTop: how high the headphone band arches (viewBox units, smaller is higher).
const portraits = [
  { caption: 'Sikh · turban', top: 'turban', hatColor: 'f2a93b', skin: skin.tan, hair: hair.black,
    facialHair: 'beardMedium', clothing: 'collarAndSweater', clothes: '25557c', background: 'f3dcc0', bandTop: 22 },
  { caption: 'Natural curls', top: 'fro', skin: skin.deep, hair: hair.black,
    clothing: 'hoodie', clothes: 'ff5c5c', background: 'c9e4de', bandTop: 6, phones: 'light' },
  { caption: 'Side sweep', top: 'shaggy', skin: skin.light, hair: hair.brown,
    clothing: 'shirtVNeck', clothes: '5199e4', background: 'f6d5c8', bandTop: 26 },
  { caption: 'Soft waves', top: 'curvy', skin: skin.pale, hair: hair.auburn,
    clothing: 'shirtScoopNeck', clothes: 'a7ffc4', background: 'd9d3f0', bandTop: 24 },
  { caption: 'Textured crop', top: 'dreads01', skin: skin.brown, hair: hair.black,
    clothing: 'blazerAndShirt', clothes: '3c4f5c', background: 'f7e3a3', bandTop: 22, phones: 'light' },
  { caption: 'Rose hijab', top: 'hijab', hatColor: 'e58fa8', skin: skin.tan, hair: hair.darkBrown,
    clothing: 'shirtCrewNeck', clothes: 'b1e2ff', background: 'f5e6ea', bandTop: 20 },
  { caption: 'Curly crop', top: 'shortCurly', skin: skin.deep, hair: hair.black,
    clothing: 'shirtCrewNeck', clothes: 'ffffb1', background: 'cfe3f3', bandTop: 24, phones: 'light' },
  { caption: 'Medium locs', top: 'dreads', skin: skin.brown, hair: hair.darkBrown,
    clothing: 'overall', clothes: '25557c', background: 'e4dccb', bandTop: 22, phones: 'light' },
  { caption: 'Braided bun', top: 'bun', skin: skin.tan, hair: hair.black,
    clothing: 'shirtScoopNeck', clothes: 'ff488e', background: 'd6ecd2', bandTop: 26 },
  { caption: 'Round glasses', top: 'shortRound', skin: skin.pale, hair: hair.blonde,
    accessories: 'round', clothing: 'collarAndSweater', clothes: '929598', background: 'f2d7b6', bandTop: 26 },
  { caption: 'Long straight hair', top: 'straight01', skin: skin.light, hair: hair.black,
    clothing: 'shirtVNeck', clothes: 'ff5c5c', background: 'd3e0f5', bandTop: 22, phones: 'light' },
  { caption: 'Wavy crop', top: 'shortWaved', skin: skin.brown, hair: hair.darkBrown,
    clothing: 'hoodie', clothes: '65c9ff', background: 'f6cfb8', bandTop: 26 },
  { caption: 'Classic bob', top: 'bob', skin: skin.pale, hair: hair.red,
    clothing: 'blazerAndSweater', clothes: '262e33', background: 'e2ead0', bandTop: 24 },
  { caption: 'Silver pixie', top: 'shaggyMullet', skin: skin.light, hair: hair.silver,
    clothing: 'shirtCrewNeck', clothes: 'ffafb9', background: 'd8d4ea', bandTop: 26 },
  { caption: 'Side braid', top: 'straightAndStrand', skin: skin.tan, hair: hair.brown, braid: true,
    clothing: 'shirtScoopNeck', clothes: '5199e4', background: 'f4e0b9', bandTop: 22 },
  { caption: 'Curls & glasses', top: 'curly', skin: skin.deep, hair: hair.black,
    accessories: 'prescription02', clothing: 'shirtCrewNeck', clothes: 'ffdeb5', background: 'c8e6e9', bandTop: 16, phones: 'light' },
];

function portraitSvg(p, index) {
  return createAvatar(avataaars, {
    seed: `cratewise-portrait-${index}`,
    top: [p.top],
    hairColor: [p.hair],
    hatColor: [p.hatColor ?? '25557c'],
    skinColor: [p.skin],
    facialHair: p.facialHair ? [p.facialHair] : [],
    facialHairColor: [p.hair],
    facialHairProbability: p.facialHair ? 100 : 0,
    accessories: p.accessories ? [p.accessories] : [],
    accessoriesColor: ['262e33'],
    accessoriesProbability: p.accessories ? 100 : 0,
    clothing: [p.clothing],
    clothesColor: [p.clothes],
    clothingGraphic: ['diamond'],
    eyes: ['default'],
    eyebrows: ['defaultNatural'],
    mouth: ['smile'],
    backgroundColor: [p.background],
  }).toString();
}

// Headphones over the head and ears; the head's centre is at x = 140. Light ones
// on dark hair, where dark ones would disappear.
const phoneColours = {
  dark: { band: '#26262b', cushion: '#44444c', shine: '#ffffff' },
  light: { band: '#ecebf0', cushion: '#bdbcc6', shine: '#ffffff' },
};

function headphones(p) {
  const { band, cushion, shine } = phoneColours[p.phones ?? 'dark'];
  const accent = '#f2a93b';
  const top = p.bandTop;
  return `<g id="cratewise-headphones">
  <path d="M74 118 C 70 ${top + 30}, 104 ${top}, 140 ${top} C 176 ${top}, 210 ${top + 30}, 206 118"
        fill="none" stroke="#000" stroke-opacity=".22" stroke-width="14" stroke-linecap="round"/>
  <path d="M74 118 C 70 ${top + 30}, 104 ${top}, 140 ${top} C 176 ${top}, 210 ${top + 30}, 206 118"
        fill="none" stroke="${band}" stroke-width="11" stroke-linecap="round"/>
  <path d="M80 108 C 78 ${top + 36}, 108 ${top + 8}, 140 ${top + 8}"
        fill="none" stroke="${shine}" stroke-opacity=".22" stroke-width="3" stroke-linecap="round"/>
  <rect x="55" y="93" width="32" height="52" rx="14" fill="#000" fill-opacity=".22"/>
  <rect x="193" y="93" width="32" height="52" rx="14" fill="#000" fill-opacity=".22"/>
  <rect x="56" y="94" width="30" height="50" rx="13" fill="${band}"/>
  <rect x="194" y="94" width="30" height="50" rx="13" fill="${band}"/>
  <rect x="80" y="100" width="9" height="38" rx="4.5" fill="${cushion}"/>
  <rect x="191" y="100" width="9" height="38" rx="4.5" fill="${cushion}"/>
  <circle cx="68" cy="119" r="8" fill="none" stroke="${accent}" stroke-width="3"/>
  <circle cx="212" cy="119" r="8" fill="none" stroke="${accent}" stroke-width="3"/>
</g>`;
}

// A plait over the right shoulder: its top runs behind the ear and neck, its links
// lie over the clothes. The library has no braid of its own.
function braidBehind(p) {
  return `<path d="M194 104 C 206 122, 210 146, 206 176 L 186 176 C 190 150, 188 128, 182 112 Z" fill="#${p.hair}"/>`;
}

function braidFront(p) {
  const links = [[200, 130], [202, 148], [203, 166], [203, 184], [202, 202], [201, 220]]
    .map(([x, y]) => `<ellipse cx="${x}" cy="${y}" rx="13.5" ry="12" fill="#${p.hair}"/>`
      + `<path d="M${x - 11} ${y - 3} Q ${x} ${y + 8} ${x + 11} ${y - 3}" fill="none" stroke="#000"`
      + ` stroke-opacity=".2" stroke-width="2.5" stroke-linecap="round"/>`)
    .join('');
  return `<g id="cratewise-braid">${links}<rect x="191" y="229" width="20" height="7" rx="3.5" fill="#f2a93b"/>`
    + `<path d="M194 235 L 190 254 L 201 248 L 212 254 L 208 235 Z" fill="#${p.hair}"/></g>`;
}

// Frames the head a little closer than the library's full bust.
function framed(svg) {
  return svg.replace('viewBox="0 0 280 280"', 'viewBox="14 4 252 252"');
}

function withUnderlay(svg, underlay) {
  const start = svg.indexOf('<g transform="translate(8)">');
  return start < 0 ? svg : svg.slice(0, start) + underlay + svg.slice(start);
}

function withOverlay(svg, overlay) {
  const end = svg.lastIndexOf('</svg>');
  return svg.slice(0, end) + overlay + svg.slice(end);
}

mkdirSync(outputDir, { recursive: true });
portraits.forEach((p, index) => {
  let human = framed(portraitSvg(p, index));
  if (p.braid)
    human = withOverlay(withUnderlay(human, braidBehind(p)), braidFront(p));
  const sets = { HumanAvatar: human, DJAvatar: withOverlay(human, headphones(p)) };
  for (const [prefix, svg] of Object.entries(sets)) {
    const base = join(outputDir, `${prefix}-${index + 1}`);
    writeFileSync(`${base}.svg`, svg);
    execFileSync(rsvgConvert, ['--width', pixelSize, '--height', pixelSize, '--output', `${base}.png`, `${base}.svg`]);
  }
});
