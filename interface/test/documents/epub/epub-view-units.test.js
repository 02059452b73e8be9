// Viewport heights in a section's styles are measured on the reading area, not on the frame that
// is as tall as its content; strings, addresses, comments, at-rule preludes and names stay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withAreaViewHeights } from '../../../app/documents/epub/epub-view-units.js';

const H = (n) => `calc(${n} * var(--tavro-view-height, 100vh) / 100)`;

test('viewport heights become shares of the area; everything else stays as written', () => {
  const cases = [
    ['.wrap { height: 100vh }', `.wrap { height: ${H('100')} }`],
    ['div{min-height:50VH;margin:-2.5vh 0 .5dvh}', `div{min-height:${H('50')};margin:${H('-2.5')} 0 ${H('.5')}}`],
    ['height: 100svh; height: 100lvh', `height: ${H('100')}; height: ${H('100')}`],
    ['width: 50vmin; height: 80vmax', `width: min(50vw, ${H('50')}); height: max(80vw, ${H('80')})`],
    ['padding: calc(100vh - 2em)', `padding: calc(${H('100')} - 2em)`],
    ['width: 100vw; height: 100%', 'width: 100vw; height: 100%'],
    ['@media (min-height: 50vh) { p { height: 10vh } }', `@media (min-height: 50vh) { p { height: ${H('10')} } }`],
    ['background: url(images/10vh.png); content: "5vh"; /* 3vh */ top: 1vh', `background: url(images/10vh.png); content: "5vh"; /* 3vh */ top: ${H('1')}`],
    ['.h100vh, #a-10vh, .b_5vh { color: red }', '.h100vh, #a-10vh, .b_5vh { color: red }'],
    ['', ''],
  ];
  for (const [css, expected] of cases) assert.equal(withAreaViewHeights(css), expected, css);
  assert.equal(withAreaViewHeights(null), '');
});
