"""The layer check over small source trees: each way an include can climb a
layer or close a loop is caught and named; a tree that keeps its layers passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# Files every tree has; a case adds or replaces some.
BASE = {
    "Networking/Client.h": "#pragma once\n",
    "Home/HomeView.h": "#pragma once\n",
    "Auth/Steps/Step.h": "#pragma once\n",
}

CASES = [
    # name, files, problems reported
    ("keeps its layers", {
        "Home/HomeView.cpp": '#include "Home/HomeView.h"\n#include <QString>\n#include "Networking/Client.h"\n',
        "Auth/Flow.cpp": '#include "Steps/Step.h"\n#include "../Networking/Client.h"\n',
        "Console/Console.h": '#include "Auth/Steps/Step.h"\n',
    }, []),
    ("quoted", {"Networking/Client.cpp": '#include "Home/HomeView.h"\n'},
     ["Sources/Networking/Client.cpp: Networking includes Home, a higher layer (Home/HomeView.h)"]),
    ("angle brackets", {"Networking/Client.cpp": "#include <Home/HomeView.h>\n"},
     ["Sources/Networking/Client.cpp: Networking includes Home, a higher layer (Home/HomeView.h)"]),
    ("relative path", {"Networking/Client.cpp": '#include "../Home/HomeView.h"\n'},
     ["Sources/Networking/Client.cpp: Networking includes Home, a higher layer (../Home/HomeView.h)"]),
    ("no space", {"Networking/Client.cpp": '  #  include"Home/HomeView.h"\n'},
     ["Sources/Networking/Client.cpp: Networking includes Home, a higher layer (Home/HomeView.h)"]),
    ("a pair of one layer", {
        "Console/Console.h": '#include "Auth/Auth.h"\n',
        "Auth/Auth.h": '#include "Console/Console.h"\n',
    }, ["Auth -> Console -> Auth: these areas include each other in a loop "
        "(Sources/Auth/Auth.h; Sources/Console/Console.h)"]),
    ("a loop of three", {
        "Console/Console.h": '#include "Auth/Auth.h"\n',
        "Auth/Auth.h": '#include "Summary/Summary.h"\n',
        "Summary/Summary.h": '#include "Console/Console.h"\n',
    }, ["Auth -> Summary -> Console -> Auth: these areas include each other in a loop "
        "(Sources/Auth/Auth.h; Sources/Summary/Summary.h; Sources/Console/Console.h)"]),
]


class CheckLayers(unittest.TestCase):
    def test_each_tree(self):
        for name, files, problems in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in {**BASE, **files}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                        file.write(text)
                run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
                self.assertEqual(run.stdout.splitlines(), problems)
                self.assertEqual(run.returncode, 1 if problems else 0)


if __name__ == "__main__":
    unittest.main()
