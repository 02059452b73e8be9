// The built-in sample: the opening passages of the first three chapters of Moby-Dick (public domain),
// opened as a plain-text file outside the library.
export const SAMPLE_FILE_NAME = 'Moby-Dick-excerpt.txt';
export const SAMPLE_FILE_TYPE = 'text/plain';

export const SAMPLE_TEXT = [
  'MOBY-DICK; OR, THE WHALE',
  'by Herman Melville',
  '',
  'CHAPTER 1. Loomings',
  '',
  'Call me Ishmael. Some years ago—never mind how long precisely—having little or no money in my purse, and nothing particular to interest me on shore, I thought I would sail about a little and see the watery part of the world. It is a way I have of driving off the spleen and regulating the circulation.',
  '',
  'There now is your insular city of the Manhattoes, belted round by wharves as Indian isles by coral reefs—commerce surrounds it with her surf. Right and left, the streets take you waterward. Its extreme downtown is the battery, where that noble mole is washed by waves, and cooled by breezes, which a few hours previous were out of sight of land. Look at the crowds of water-gazers there.',
  '',
  'CHAPTER 2. The Carpet-Bag',
  '',
  'I stuffed a shirt or two into my old carpet-bag, tucked it under my arm, and started for Cape Horn and the Pacific. Quitting the good city of old Manhatto, I duly arrived in New Bedford. It was a Saturday night in December. Much was I disappointed upon learning that the little packet for Nantucket had already sailed, and that no way of reaching that place would offer, till the following Monday.',
  '',
  'CHAPTER 3. The Spouter-Inn',
  '',
  'Entering that gable-ended Spouter-Inn, you found yourself in a wide, low, straggling entry with old-fashioned wainscots, reminding one of the bulwarks of some condemned old craft. On one side hung a very large oil-painting so thoroughly besmoked, and every way defaced, that in the unequal cross-lights by which you viewed it, it was only by diligent study and a series of systematic visits to it, and careful inquiry of the neighbors, that you could any way arrive at an understanding of its purpose.',
].join('\n');
