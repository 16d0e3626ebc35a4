// The tune's notes on the page: the ones the address asks for (#notes= and the text form, as
// encodeURIComponent writes it), and the Edit panel, which plays others, gives their link or saves
// them as a WAV file.
const WaveNotesPanel = (() => {
  const $ = (id) => document.getElementById(id);
  // The longest address every engine opens: Firefox ESR's, 4 characters short of its 1 MiB
  // network.standard-url.max-length (Chromium opens up to 2 MiB, WebKitGTK 32 MiB and more).
  const LINK_LIMIT = 1048572;
  // Notes that Play hands to the page it reloads, past the address.
  const PLAY_KEY = 'wave.play';

  // The notes this load plays: { notes } (the text form, or null for the built-in song), or
  // { error, raw } where the address's notes are not valid percent-encoding.
  function fromAddress() {
    try {
      const played = sessionStorage.getItem(PLAY_KEY);
      if (played !== null) {
        sessionStorage.removeItem(PLAY_KEY);
        return { notes: played };
      }
    } catch {
      // no storage: the address alone
    }
    const match = /^#notes=(.*)$/s.exec(location.hash);
    if (!match) return { notes: null };
    try {
      return { notes: decodeURIComponent(match[1]) };
    } catch {
      return { error: 'the address is not valid percent-encoding (#notes= takes the text as encodeURIComponent writes it)', raw: match[1] };
    }
  }

  // The address that plays text.
  function addressOf(text) {
    return `${location.origin}${location.pathname}${location.search}#notes=${encodeURIComponent(text)}`;
  }

  // The panel with notes in it: Play (the page again, with those notes: the same run, dialog and
  // OK; the address becomes the tune's link where one can be opened), Copy link, Save. say(line)
  // puts a line in the page's status; save(text) saves those notes' tune.
  function setUp(notes, say, save) {
    const text = $('notes-text');
    text.value = notes;
    $('notes-play').addEventListener('click', () => {
      const link = addressOf(text.value);
      const fits = link.length <= LINK_LIMIT;
      try {
        sessionStorage.setItem(PLAY_KEY, text.value);
      } catch {
        if (!fits) {
          say('These notes are too long for an address, and this browser keeps no storage for them: they cannot be played here.');
          return;
        }
      }
      history.replaceState(null, '', fits ? link : `${location.pathname}${location.search}`);
      location.reload();
    });
    // Another tune in the address (a link opened in this tab): a new run.
    window.addEventListener('hashchange', () => location.reload());
    $('notes-link').addEventListener('click', () => {
      const address = $('notes-address');
      const link = addressOf(text.value);
      if (link.length > LINK_LIMIT) {
        address.value = '';
        address.hidden = true;
        say(`No link copied: this tune's would be ${link.length.toLocaleString('en')} characters, ` +
          `longer than browsers open (${LINK_LIMIT.toLocaleString('en')}). Shorten its comments and spacing.`);
        return;
      }
      address.value = link;
      address.hidden = false;
      address.select();
      navigator.clipboard?.writeText(link).then(
        () => say('The link to this tune is copied.'),
        () => say('Copy the link to this tune from the box below the notes.'));
    });
    $('notes-save').addEventListener('click', () => save(text.value));
  }

  // Where notes stop rising, from the module: pairs of (first unit, highest byte).
  function showLimits(limits) {
    const parts = [];
    for (let i = 0; i < limits.length; i += 2) {
      const from = i === 0 ? 'from the start' : `from ${(limits[i] / 10).toFixed(1)} s`;
      parts.push(`${limits[i + 1]} ${from}`);
    }
    $('notes-limits').textContent = `Twelve up is an octave up to note ${parts.join(', ')} (by where the note starts); ` +
      'above that the pitch passes 22,050 Hz and folds back down.';
  }

  // What is wrong with the notes, and where, beside them, in the panel opened.
  function showError(message) {
    $('notes-error').textContent = message;
    $('notes-error').hidden = false;
    $('edit').open = true;
  }

  return { LINK_LIMIT, fromAddress, setUp, showError, showLimits };
})();
