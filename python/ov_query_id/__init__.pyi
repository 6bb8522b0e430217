from ._core import Digest as Digest
from ._core import DigestError as DigestError
from ._core import Engine as Engine
from ._core import OptionError as OptionError
from ._core import __version__ as __version__
